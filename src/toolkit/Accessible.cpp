#include "toolkit/Accessible.h"

#include "toolkit/TLabel.h"

#include <QAccessible>
#include <QAccessibleWidget>

namespace toolkit {

namespace {

// A field that acts while held ("VOR") needs both ends of the hold; Qt names no release action.
QString releaseAction() { return QStringLiteral("Release"); }

class LabelAccessible final : public QAccessibleWidget {
public:
    explicit LabelAccessible(TLabel* label)
        : QAccessibleWidget(label, label->reactsToMouse() ? QAccessible::Button : QAccessible::StaticText)
    {
    }

    TLabel* label() const { return static_cast<TLabel*>(object()); }

    QAccessible::Role role() const override
    {
        return label()->reactsToMouse() ? QAccessible::Button : QAccessible::StaticText;
    }

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name) {
            const QString name = label()->accessibleName();
            return name.isEmpty() ? label()->text() : name;
        }
        return QAccessibleWidget::text(t);
    }

    QStringList actionNames() const override
    {
        if (label()->OnClick)
            return {pressAction()};
        QStringList names;
        if (label()->OnMouseDown)
            names << pressAction();
        if (label()->OnMouseUp)
            names << releaseAction();
        return names;
    }

    QString localizedActionName(const QString& action) const override
    {
        return action == releaseAction() ? QStringLiteral("Loslassen") : QAccessibleWidget::localizedActionName(action);
    }

    QString localizedActionDescription(const QString& action) const override
    {
        if (!label()->OnClick && action == pressAction())
            return QStringLiteral("Drücken und gedrückt halten");
        if (action == releaseAction())
            return QStringLiteral("Wieder loslassen");
        return QAccessibleWidget::localizedActionDescription(action);
    }

    void doAction(const QString& action) override
    {
        if (action == pressAction())
            label()->OnClick ? label()->performClick() : label()->performPress();
        else if (action == releaseAction())
            label()->performRelease();
    }
};

QAccessibleInterface* toolkitFactory(const QString& className, QObject* object)
{
    if (!object || !object->isWidgetType())
        return nullptr;
    auto* widget = static_cast<QWidget*>(object);
    if (className == QLatin1String("toolkit::TLabel"))
        return new LabelAccessible(static_cast<TLabel*>(widget));
    // A panel is a part of the window; as a frame it would be told as a window of its own.
    if (className == QLatin1String("toolkit::TPanel"))
        return new QAccessibleWidget(widget, QAccessible::Pane);
    // The form is the program's window (as a plain widget it would be a filler); it is a
    // base of the window's own class, so it is asked by inheritance, not by name.
    if (object->inherits("toolkit::TForm") && widget->isWindow())
        return new QAccessibleWidget(widget, QAccessible::Window);
    return nullptr;
}

} // namespace

void installAccessibility()
{
    static bool installed = false;
    if (!installed) {
        QAccessible::installFactory(toolkitFactory);
        installed = true;
    }
}

} // namespace toolkit
