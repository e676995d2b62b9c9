/*
 * Opens the real form, replays user input on it and collects the brick calls and error messages
 * that result. The constructor shows the form, waits for it to become active and clears the call
 * record; a test then scripts replies, performs actions and compares what was recorded. Mouse and
 * key helpers all send to the form's QWindow, so Qt picks the receiving widget by position or
 * focus. The error presenter and the global Form1 refer to this object, so the destructor detaches
 * both.
 */
#include "WindowFixture.h"

#include "toolkit/Application.h"

#include <QWindow>

using testctl::Response;

WindowFixture::WindowFixture()
{
    // The call count stored with the message shows which calls came before it. It falls back to 0
    // when an error arrives while there is no control.
    toolkit::Application::instance()->setErrorPresenter([this](const QString&, const QString& message) {
        m_errors.append({message, control() ? int(control()->calls().size()) : 0});
    });
    m_form = std::make_unique<TForm1>();
    Form1 = m_form.get();
    m_form->showDesigned();
    m_form->activateWindow();
    if (!QTest::qWaitForWindowActive(m_form.get()))
        qWarning("window not active");
    clearCalls();
}

WindowFixture::~WindowFixture()
{
    // The presenter is replaced last, so an error raised while the form is destroyed still lands
    // in m_errors, which is alive until this body ends.
    Form1 = nullptr;
    m_form.reset();
    toolkit::Application::instance()->setErrorPresenter([](const QString&, const QString& m) {
        qWarning("unexpected error box: %s", qPrintable(m));
    });
}

QWindow* WindowFixture::window() const { return m_form->windowHandle(); }

void WindowFixture::script(const QStringList& rules) const
{
    for (const QString& rule : rules) {
        // "OpenLink#1=false" splits into operation "OpenLink", index 1 and reply "false"; without
        // "#" the index stays -1 and the reply holds for the operation as a whole.
        const int eq = rule.indexOf(QLatin1Char('='));
        QString op = rule.left(eq);
        const QString what = rule.mid(eq + 1);
        int nth = -1;
        if (const int hash = op.indexOf(QLatin1Char('#')); hash >= 0) {
            nth = op.mid(hash + 1).toInt();
            op = op.left(hash);
        }
        Response r;
        // "fail:Kein Ton" fails with "Kein Ton", a bare "fail" with an empty description. Other
        // text is read as a number, and 0 results where toInt cannot read it.
        if (what == QLatin1String("false"))
            r = Response::falseResult();
        else if (what == QLatin1String("true"))
            r = Response::result(dravik::Value::flag(true));
        else if (what.startsWith(QLatin1String("fail")))
            r = Response::fail(what.mid(5));
        else
            r = Response::result(dravik::Value::int16(static_cast<std::int16_t>(what.toInt())));
        if (nth >= 0)
            control()->scriptNth(op, nth, r);
        else
            control()->script(op, r);
    }
}

void WindowFixture::connect()
{
    click(m_form->Button1);
    QCOMPARE(m_form->Button1->text(), QStringLiteral("OK"));
    clearCalls();
}

QPoint WindowFixture::at(QWidget* w, QPoint local) const
{
    if (local == QPoint(-1, -1))
        local = w->rect().center();
    return w->mapTo(m_form.get(), local);
}

void WindowFixture::press(QWidget* w, Qt::MouseButton b) const { QTest::mousePress(window(), b, {}, at(w)); }
void WindowFixture::release(QWidget* w, Qt::MouseButton b) const { QTest::mouseRelease(window(), b, {}, at(w)); }
void WindowFixture::releaseAt(QPoint p, Qt::MouseButton b) const { QTest::mouseRelease(window(), b, {}, p); }
void WindowFixture::click(QWidget* w, Qt::MouseButton b) const { QTest::mouseClick(window(), b, {}, at(w)); }
void WindowFixture::doubleClick(QWidget* w) const { QTest::mouseDClick(window(), Qt::LeftButton, {}, at(w)); }

void WindowFixture::keyPress(Qt::Key k, Qt::KeyboardModifiers m, bool autoRepeat) const
{
    QTest::simulateEvent(window(), true, k, m, QString(), autoRepeat);
}

void WindowFixture::keyRelease(Qt::Key k, Qt::KeyboardModifiers m) const
{
    QTest::simulateEvent(window(), false, k, m, QString(), false);
}

void WindowFixture::type(const QString& text) const
{
    for (const QChar ch : text) {
        // Qt's codes for these keys equal the upper-case character, so "a" is sent as Key_A with
        // the text "a".
        const auto k = Qt::Key(ch.toUpper().unicode());
        QTest::simulateEvent(window(), true, k, {}, QString(ch), false);
        QTest::simulateEvent(window(), false, k, {}, QString(ch), false);
    }
}

void WindowFixture::perform(const QString& action) const
{
    const QString verb = action.section(QLatin1Char(':'), 0, 0);
    const QString arg = action.section(QLatin1Char(':'), 1);
    if (verb.startsWith(QLatin1String("key"))) {
        static const QHash<QString, Qt::Key> keys{{QStringLiteral("Up"), Qt::Key_Up},
                                                   {QStringLiteral("Down"), Qt::Key_Down},
                                                   {QStringLiteral("Left"), Qt::Key_Left},
                                                   {QStringLiteral("Right"), Qt::Key_Right},
                                                   {QStringLiteral("A"), Qt::Key_A},
                                                   {QStringLiteral("Space"), Qt::Key_Space},
                                                   {QStringLiteral("Escape"), Qt::Key_Escape},
                                                   {QStringLiteral("Shift"), Qt::Key_Shift}};
        const Qt::Key k = keys.value(arg, Qt::Key_unknown);
        if (verb == QLatin1String("key"))
            key(k);
        else if (verb == QLatin1String("keydown"))
            keyPress(k);
        else
            keyRelease(k);
        // Key actions end here because their argument names a key, not a component.
        return;
    }
    auto* w = m_form->findChild<QWidget*>(arg);
    // A failed check returns from this method only; the calling test runs on, already marked as
    // failed.
    QVERIFY2(w, qPrintable(QStringLiteral("no component ") + arg));
    if (verb == QLatin1String("click"))
        click(w);
    else if (verb == QLatin1String("press"))
        press(w);
    else if (verb == QLatin1String("release"))
        release(w);
    else if (verb == QLatin1String("dclick"))
        doubleClick(w);
    else if (verb == QLatin1String("rpress"))
        press(w, Qt::RightButton);
    else if (verb == QLatin1String("rrelease"))
        release(w, Qt::RightButton);
    else
        QFAIL(qPrintable(QStringLiteral("unknown action ") + action));
}
