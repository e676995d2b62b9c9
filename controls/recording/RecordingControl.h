#pragma once
// A stand-in for the Spirit control in window tests: it records every call, answers
// each as scripted (a result, false, or a failure with a description) and, unscripted,
// succeeds (flags true, numbers 0). RecordingControlInstaller makes TSpirit get one.

#include "common/CallResult.h"
#include "ole/ControlRegistry.h"
#include "ole/Interfaces.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <vector>

namespace testctl {

struct Response {
    dravik::CallResult answer;  // the value to give, or the failure
    bool asFalse = false;       // false (0 for a number), in the operation's own kind

    static Response result(dravik::Value v);
    static Response falseResult();
    static Response fail(QString description, std::uint32_t status = dravik::status::Exception);
};

struct RecordedCall {
    int dispId = 0;
    QString name;  // the operation's name, or "#<id>" for an ID the table lacks
    dravik::CallKind kind = dravik::CallKind::Method;
    std::vector<dravik::Value> args;
    QString text() const;  // MotorsOn("02"), SoundSystem(5), OpenLink(), MotorsPower("012", 2, 3)
};

class RecordingControl final : public ole::IUnknown,
                               public ole::IDispatch,
                               public ole::IPersistStreamInit,
                               public ole::IControlView {
public:
    RecordingControl() = default;
    Q_DISABLE_COPY_MOVE(RecordingControl)

    const std::vector<RecordedCall>& calls() const { return m_calls; }
    QStringList callTexts() const;
    void clear();  // forgets the calls (and call counts), keeps the scripts

    void script(const QString& operation, Response r);            // every call of that operation
    void scriptNth(const QString& operation, int n, Response r);  // only its n-th call (0-based); wins over script()
    void failAtCall(int index, QString description);              // the index-th call overall (0-based) fails

    std::function<void(const RecordedCall&)> onCall;  // runs as each call arrives, before it is answered

    QByteArray loadedData() const { return m_loaded; }
    int loadCount() const { return m_loadCount; }
    int initNewCount() const { return m_initNewCount; }

    bool withoutDispatch = false;  // offers no dispatch interface ("Interface not supported")

    void* queryInterface(const ole::Guid& iid) override;
    std::uint32_t invoke(int dispId, dravik::CallKind kind, const std::vector<dravik::Value>& args,
                         dravik::Value* result, ole::ExcepInfo* excep) override;
    std::uint32_t initNew() override;
    std::uint32_t load(const QByteArray& stream) override;
    std::uint32_t save(QByteArray* out) override;
    QWidget* createView(QWidget* site) override;

private:
    std::vector<RecordedCall> m_calls;
    std::map<QString, int> m_callsPerOperation;
    std::map<QString, Response> m_scripts;
    std::map<std::pair<QString, int>, Response> m_nthScripts;
    std::map<int, QString> m_failAt;
    std::map<int, dravik::Value> m_properties;
    QByteArray m_loaded;
    int m_loadCount = 0;
    int m_initNewCount = 0;
};

// While it lives, every TSpirit created gets a new RecordingControl.
class RecordingControlInstaller {
public:
    RecordingControlInstaller();
    Q_DISABLE_COPY_MOVE(RecordingControlInstaller)

    // The last one created; owned by its TSpirit, valid while that lives.
    RecordingControl* control() const { return m_last; }
    std::function<void(RecordingControl&)> configure;  // applied to each new control before it is handed out

private:
    RecordingControl* m_last = nullptr;
    ole::ControlRegistry::Registration m_registration;
};

} // namespace testctl
