#pragma once
// The main window: its design (Unit1.ui) and its event handlers. Every action
// on the vehicle is a call of the brick control dravik; the window keeps no
// state of its own beyond its components.

#include "wrapper/SPIRITLib_TLB.h"
#include "toolkit/TButton.h"
#include "toolkit/TForm.h"
#include "toolkit/TGroupBox.h"
#include "toolkit/TLabel.h"
#include "toolkit/TPanel.h"
#include "toolkit/TSpinEdit.h"
#include "ui_Unit1.h"

namespace programs { struct Program; }

class TForm1 final : public toolkit::TForm, public Ui::Form1 {
    Q_OBJECT
public:
    explicit TForm1(QWidget* parent = nullptr);

public slots:
    // Connection, emergency stop, close
    void Button1Click(QObject* Sender);
    void Label9Click(QObject* Sender);
    void FormClose(QObject* Sender, toolkit::CloseAction& Action);

    // Manual driving
    void Label1MouseDown(QObject* Sender, Qt::MouseButton Button, Qt::KeyboardModifiers Shift, QPoint Pos);
    void Label2MouseDown(QObject* Sender, Qt::MouseButton Button, Qt::KeyboardModifiers Shift, QPoint Pos);
    void Label3MouseDown(QObject* Sender, Qt::MouseButton Button, Qt::KeyboardModifiers Shift, QPoint Pos);
    void Label4MouseDown(QObject* Sender, Qt::MouseButton Button, Qt::KeyboardModifiers Shift, QPoint Pos);
    void Label1MouseUp(QObject* Sender, Qt::MouseButton Button, Qt::KeyboardModifiers Shift, QPoint Pos);
    void FormKeyDown(QObject* Sender, quint16& Key, Qt::KeyboardModifiers Shift);
    void FormKeyUp(QObject* Sender, quint16& Key, Qt::KeyboardModifiers Shift);

    // Sound, battery and power
    void Label5Click(QObject* Sender);
    void Label6Click(QObject* Sender);
    void Label8Click(QObject* Sender);
    void Label10Click(QObject* Sender);

    // Programs
    void Label12Click(QObject* Sender);
    void Label17Click(QObject* Sender);
    void Label7Click(QObject* Sender);
    void Label13Click(QObject* Sender);
    void Label14Click(QObject* Sender);
    void Label15Click(QObject* Sender);
    void Label11Click(QObject* Sender);
    void Label18Click(QObject* Sender);

private:
    void Download(const programs::Program& program);
};

extern TForm1* Form1;
