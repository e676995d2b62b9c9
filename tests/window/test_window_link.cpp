// The window over the real Spirit control and a real brick server in another
// process: the server dies in the middle of a download.

#include "SpiritControl.h"
#include "form/Unit1.h"
#include "ole/ControlRegistry.h"
#include "ole/Interfaces.h"
#include "toolkit/Application.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

namespace {

// Forwards everything to the real control; runs a hook before each call reaches it.
class InterceptingControl final : public ole::IUnknown, public ole::IDispatch {
public:
    // Created without a brick of its own, so it finds its link through the settings that
    // initTestCase writes.
    std::unique_ptr<spirit::SpiritControl> inner = std::make_unique<spirit::SpiritControl>();
    // Gets the zero-based index of the call about to be forwarded; an empty function is skipped.
    std::function<void(int index)> beforeCall;

    // Answers for the dispatch interfaces itself, so that calls made through them pass invoke and
    // are counted. Other interfaces come straight from the inner control and bypass the hook.
    void* queryInterface(const ole::Guid& iid) override
    {
        if (iid == ole::IDispatch::IID || iid == IID__DSpirit)
            return static_cast<ole::IDispatch*>(this);
        return inner->queryInterface(iid);
    }

    std::uint32_t invoke(int dispId, dravik::CallKind kind, const std::vector<ole::Variant>& args,
                         ole::Variant* result, ole::ExcepInfo* excep) override
    {
        // The hook runs before the count goes up, so index equals calls() at that moment. A call
        // that fails is counted too: after call k, calls() is k + 1.
        if (beforeCall)
            beforeCall(m_calls);
        ++m_calls;
        return ole::queryInterface<ole::IDispatch>(*inner)->invoke(dispId, kind, args, result, excep);
    }

    int calls() const { return m_calls; }

private:
    int m_calls = 0;
};

} // namespace

// The tests share one window and one server and build on each other in the order declared: the
// second kills the server and the third needs it back.
class WindowLinkTest : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    QString m_socket;
    QProcess m_server;
    QStringList m_errors;
    // Set by the factory and not owned here; it is valid only while the form's control lives.
    InterceptingControl* m_control = nullptr;
    ole::ControlRegistry::Registration m_registration;
    std::unique_ptr<TForm1> m_form;

    void startServer()
    {
        m_server.setProgram(QStringLiteral(BRICK_SIM));
        m_server.setArguments({QStringLiteral("--headless"), QStringLiteral("--socket"), m_socket});
        m_server.setProcessChannelMode(QProcess::ForwardedChannels);
        m_server.start();
        QVERIFY(m_server.waitForStarted());
        // A started process need not have its socket yet, so this waits up to five seconds for the
        // file to appear.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(m_socket), 5000);
    }

    // Asks through a separate query process, independent of the window's link. A timeout or output
    // that is not JSON gives an empty object, which callers read as no answer.
    QJsonObject state()
    {
        QProcess q;
        q.start(QStringLiteral(BRICK_SIM), {QStringLiteral("--query"), QStringLiteral("--socket"), m_socket});
        if (!q.waitForFinished(5000))
            return {};
        return QJsonDocument::fromJson(q.readAllStandardOutput()).object();
    }

    void click(QWidget* w)
    {
        QTest::mouseClick(m_form->windowHandle(), Qt::LeftButton, {}, w->mapTo(m_form.get(), w->rect().center()));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_socket = m_dir.filePath(QStringLiteral("run/brick.sock"));
        QDir().mkpath(m_dir.filePath(QStringLiteral("run")));
        QFile::setPermissions(m_dir.filePath(QStringLiteral("run")), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QDir().mkpath(m_dir.filePath(QStringLiteral("config/Dravik")));
        QFile conf(m_dir.filePath(QStringLiteral("config/Dravik/brick.conf")));
        QVERIFY(conf.open(QIODevice::WriteOnly));
        conf.write("[link]\nkind=local\nsocket=" + m_socket.toUtf8() + "\n");
        conf.close();
        // The settings must be written and the variable set before the form creates the control,
        // or the control could not find this test's socket.
        qputenv("XDG_CONFIG_HOME", m_dir.filePath(QStringLiteral("config")).toUtf8());

        startServer();
        m_registration = ole::ControlRegistry::instance().registerFactory(CLASS_Spirit, [this] {
            auto c = std::make_unique<InterceptingControl>();
            m_control = c.get();
            return std::unique_ptr<ole::IUnknown>(c.release());
        });
        toolkit::Application::instance()->setErrorPresenter(
            [this](const QString&, const QString& m) { m_errors << m; });
        m_form = std::make_unique<TForm1>();
        m_form->showDesigned();
        QVERIFY(QTest::qWaitForWindowActive(m_form.get()));
    }

    void cleanupTestCase()
    {
        // The form goes first, so the control is gone before its server is killed.
        m_form.reset();
        m_server.kill();
        m_server.waitForFinished();
        // A server that the control started by itself after the kill.
        QProcess::execute(QStringLiteral("pkill"), {QStringLiteral("-f"), QStringLiteral("brick-sim --socket ") + m_socket});
    }

    void checkReachesTheServer()
    {
        click(m_form->Button1);
        QCOMPARE(m_form->Button1->text(), QStringLiteral("OK"));
        QVERIFY2(m_errors.isEmpty(), qPrintable(m_errors.join('\n')));
    }

    void serverKilledInTheMiddleOfADownload()
    {
        // QUADRAT: OpenLink, SelectSlot, TaskBegin, then the body; the server dies before the body's fourth call.
        const int killAt = m_control->calls() + 6;
        // The next call has index calls(), so offsets 0 to 2 are the three opening calls, 3 to 5
        // the first three of the body, and 6 the fourth.
        m_control->beforeCall = [this, killAt](int index) {
            if (index == killAt) {
                m_server.kill();
                // Waits for the process to be gone, so the call forwarded right after this meets a
                // dead server.
                m_server.waitForFinished();
            }
        };
        click(m_form->Label13);
        m_control->beforeCall = {};
        // One message for the whole download, not one for each remaining step.
        QCOMPARE(m_errors.size(), 1);
        QVERIFY(!m_errors.first().isEmpty());
        m_errors.clear();
        // The download ended at the failing call: no TaskEnd, no confirmation sound.
        QCOMPARE(m_control->calls(), killAt + 1);
    }

    void nextDownloadWorksOnceTheServerIsBack()
    {
        // A killed server can leave its socket file behind, so the file alone proves nothing; the
        // server must also answer a query. If one is already running again, it is used as it is.
        if (!QFile::exists(m_socket) || state().isEmpty()) {
            startServer();
        }
        // Another run of the brick, which lost what it had: the first download says so, once.
        auto* face = m_form->dravik->findChild<QWidget*>();
        QVERIFY(face);
        click(m_form->Label13);
        QCOMPARE(m_errors, QStringList{QStringLiteral("Der Baustein wurde neu gestartet; die geladenen Programme sind "
                                                      "verloren. Bitte die Programme neu laden.")});
        // The control's face shows the same text as the error box, also to assistive technology.
        QCOMPARE(face->toolTip(), m_errors.first());
        QCOMPARE(face->accessibleDescription(), m_errors.first());
        m_errors.clear();
        // The loss has been reported once, so the same click must now download without a message.
        click(m_form->Label13);
        QVERIFY2(m_errors.isEmpty(), qPrintable(m_errors.join('\n')));
        QVERIFY(face->toolTip().contains(QStringLiteral("offen")));
        const QJsonObject s = state();
        QCOMPARE(s.value(QStringLiteral("slot")).toInt(), 1);
        const QJsonArray slot1 = s.value(QStringLiteral("programs")).toArray().at(1).toArray();
        // The server holds one task with nine steps in slot 1, so this time the whole body
        // arrived.
        QCOMPARE(slot1.size(), 1);
        QCOMPARE(slot1.at(0).toObject().value(QStringLiteral("steps")).toInt(), 9);
        // And the window goes on: START runs it.
        click(m_form->Label12);
        QVERIFY(m_errors.isEmpty());
        // The server runs in its own process and time, so its state is polled instead of read
        // once.
        QTRY_VERIFY(!state().value(QStringLiteral("running")).toArray().isEmpty());
        click(m_form->Label17);
        QVERIFY(m_errors.isEmpty());
    }
};

int main(int argc, char** argv)
{
    toolkit::Application app(argc, argv);
    WindowLinkTest t;
    return QTest::qExec(&t, argc, argv);
}

#include "test_window_link.moc"
