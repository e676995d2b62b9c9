/*
 * Supplies the accessibility interface for labels through a factory that Qt asks by class name.
 * The interface reads the label's state at each query and sends a press action back to the label
 * as a click.
 */
#include "toolkit/LabelAccessible.h"

#include "toolkit/TLabel.h"

#include <QAccessible>
#include <QAccessibleWidget>

namespace toolkit {

namespace {

class LabelAccessible final : public QAccessibleWidget {
public:
    explicit LabelAccessible(TLabel* label)
        : QAccessibleWidget(label, label->reactsToMouse() ? QAccessible::Button : QAccessible::StaticText)
    {
    }

    TLabel* label() const { return static_cast<TLabel*>(object()); }

    // Worked out anew at each call, since handlers may be bound after the interface was made; the
    // constructor's role is only the one at that moment.
    QAccessible::Role role() const override
    {
        return label()->reactsToMouse() ? QAccessible::Button : QAccessible::StaticText;
    }

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name) {
            // An explicitly set accessible name wins; otherwise the visible text is read out.
            const QString name = label()->accessibleName();
            return name.isEmpty() ? label()->text() : name;
        }
        return QAccessibleWidget::text(t);
    }

    QStringList actionNames() const override
    {
        if (label()->OnClick)
            return {pressAction()};
        return {};
    }

    void doAction(const QString& action) override
    {
        if (action == pressAction())
            label()->performClick();
    }
};

QAccessibleInterface* labelFactory(const QString& className, QObject* object)
{
    if (className == QLatin1String("toolkit::TLabel") && object && object->isWidgetType())
        return new LabelAccessible(static_cast<TLabel*>(object));
    // Null passes the object on to Qt's other factories.
    return nullptr;
}

} // namespace

void installLabelAccessibility()
{
    static bool installed = false;
    if (!installed) {
        QAccessible::installFactory(labelFactory);
        installed = true;
    }
}

} // namespace toolkit
