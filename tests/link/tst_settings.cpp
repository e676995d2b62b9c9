// Link settings from the persisted bytes and the settings file, the socket
// folder checks, and how each transport reports that it cannot open.

#include "link/LinkSettings.h"
#include "link/LocalKey.h"
#include "link/SocketDir.h"
#include "link/LocalSocketTransport.h"
#include "link/SerialTransport.h"

#include <QFile>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <QProcess>

#include <optional>

#include <grp.h>
#include <pty.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

using namespace dravik::link;

namespace {
// A settings file with that text in the folder, given `mode` if one is named; its
// path, or empty when it could not be written.
QString settingsFile(const QTemporaryDir& dir, const QByteArray& ini, std::optional<mode_t> mode = {},
                     const QString& name = QStringLiteral("brick.conf"))
{
    // The mode is applied only after the text is written and the file closed. Without a `mode` the
    // file keeps whatever the umask gives, so a test that expects a key to be accepted has to name
    // 0600 itself.
    const QString path = dir.filePath(name);
    QFile f(path);
    // A short write counts as a failure too, so a row never runs on half a settings file without
    // the empty path showing it.
    if (!f.open(QIODevice::WriteOnly) || f.write(ini) != ini.size())
        return {};
    f.close();
    // The mode is set explicitly because the one a new file gets depends on the umask of whoever
    // runs the tests.
    if (mode && ::chmod(QFile::encodeName(path).constData(), *mode) != 0)
        return {};
    return path;
}
} // namespace

// Qt Test runs the private slots in the order declared, and one with a `_data` partner once for
// each row that partner adds. The cases work on real files, folders and pseudo-terminals in
// temporary places. Some point XDG_RUNTIME_DIR or XDG_CONFIG_HOME at such a folder; these
// variables belong to the whole process, so they are unset again before the next case looks up a
// path.
class TestSettings : public QObject {
    Q_OBJECT
private slots:
    void fromBytes_data();
    void fromBytes();
    void file_data();
    void file();
    void unknownKeysNamed_data();
    void unknownKeysNamed();
    void keyInReadableFileRefused();
    void whatIsNoFileIsRefusedAtOnce_data();
    void whatIsNoFileIsRefusedAtOnce();
    void keyAsWritten_data();
    void keyAsWritten();
    void helloKey_data();
    void helloKey();
    void loadUsesConfigHome();
    void socketDir_data();
    void socketDir();
    void transportFailures();
    void serialHeldByAnother();
    void serialHangUpCloses();
    void serialAccessDenied_data();
    void serialAccessDenied();
};

void TestSettings::fromBytes_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("comPort");
    QTest::addColumn<int>("pBrick");
    QTest::addColumn<bool>("valid");
    // fromHex skips the blank, which leaves exactly twelve bytes. With the ten bytes of settings
    // they make the 22 of the second row, which must read the same as the ten alone.
    const QByteArray header = QByteArray::fromHex("00000100e4050000950200 00").left(12);
    // The two ones stand at offsets 4 and 6: the link kind (1, local socket) and the brick model
    // (1). Both are two bytes wide with the low byte first.
    QTest::newRow("default ten bytes") << QByteArray::fromHex("00000000010001000000") << 1 << 0 << 1 << true;
    QTest::newRow("whole 22 bytes") << (header + QByteArray::fromHex("00000000010001000000")) << 1 << 0 << 1 << true;
    // toBytes takes the COM port, the kind and the brick model in that order, while the columns
    // here list the kind first.
    QTest::newRow("serial on COM 3") << LinkSettings::toBytes(3, 0, 1) << 0 << 3 << 1 << true;
    QTest::newRow("virtual") << LinkSettings::toBytes(0, 2, 1) << 2 << 0 << 1 << true;
    QTest::newRow("tcp, brick model 2") << LinkSettings::toBytes(0, 3, 2) << 3 << 0 << 2 << true;
    // Offsets 2 to 3 and 8 to 9 are filled with ff and must change nothing. The ff pair at 6 to 7
    // is the brick model, read as 65535 and not as -1.
    QTest::newRow("reserved bytes ignored") << QByteArray::fromHex("0000ffff0000ffffffff") << 0 << 0 << 65535 << true;
    QTest::newRow("no bytes: defaults") << QByteArray() << 1 << 0 << 1 << true;
    // A refused value still leaves usable defaults behind: kind 7 reads as kind 1 and sets the
    // error. Having no bytes at all is no error, but five bytes are.
    QTest::newRow("unknown link type") << LinkSettings::toBytes(0, 7, 1) << 1 << 0 << 1 << false;
    QTest::newRow("wrong length") << QByteArray(5, '\0') << 1 << 0 << 1 << false;
}

void TestSettings::fromBytes()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, kind);
    QFETCH(int, comPort);
    QFETCH(int, pBrick);
    QFETCH(bool, valid);
    const auto s = LinkSettings::fromBytes(bytes);
    QCOMPARE(int(s.kind), kind);
    QCOMPARE(int(s.comPortNo), comPort);
    QCOMPARE(int(s.pBrick), pBrick);
    QCOMPARE(s.valid(), valid);
    if (!valid)
        QVERIFY(!s.error().isEmpty());
    // The COM number goes into the device name unchanged: COM 3 is /dev/ttyS3, not ttyS2. The row
    // with reserved bytes reaches this too, with port 0 and /dev/ttyS0.
    if (s.kind == LinkKind::Serial)
        QCOMPARE(s.serialDevice(), QStringLiteral("/dev/ttyS%1").arg(comPort));
}

void TestSettings::file_data()
{
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("where");  // device, socket or host:port, as the kind uses it
    QTest::addColumn<int>("baud");
    QTest::addColumn<bool>("valid");
    // The starting point in file() is serial on COM 2, so /dev/ttyS2 and 115200 in a row mean that
    // the file changed nothing.
    QTest::newRow("empty group keeps bytes") << QByteArray("[link]\n") << 0 << "/dev/ttyS2" << 115200 << true;
    QTest::newRow("serial device and baud") << QByteArray("[link]\nkind=serial\ndevice=/dev/ttyUSB0\nbaud=9600\n")
                                            << 0 << "/dev/ttyUSB0" << 9600 << true;
    QTest::newRow("local socket path") << QByteArray("[link]\nkind=local\nsocket=/run/x/brick.sock\n") << 1
                                       << "/run/x/brick.sock" << 115200 << true;
    // The kind is written in capitals on purpose: its case must not matter.
    QTest::newRow("tcp host and port") << QByteArray("[link]\nkind=TCP\nhost=10.0.0.5\nport=6000\n") << 3
                                       << "10.0.0.5:6000" << 115200 << true;
    QTest::newRow("unknown kind") << QByteArray("[link]\nkind=bluetooth\n") << 0 << "/dev/ttyS2" << 115200 << false;
    QTest::newRow("baud not a number") << QByteArray("[link]\nbaud=fast\n") << 0 << "/dev/ttyS2" << 115200 << false;
    QTest::newRow("baud negative") << QByteArray("[link]\nbaud=-5\n") << 0 << "/dev/ttyS2" << 115200 << false;
    // Keys are judged one by one. The kind still changes to tcp, while the refused port leaves the
    // default 50637 in place and makes the settings invalid.
    QTest::newRow("port too large") << QByteArray("[link]\nkind=tcp\nport=70000\n") << 3 << "127.0.0.1:50637"
                                    << 115200 << false;
    QTest::newRow("port zero") << QByteArray("[link]\nkind=tcp\nport=0\n") << 3 << "127.0.0.1:50637" << 115200
                               << false;
    // The byte ff cannot occur in UTF-8, so the file is refused and the values from the bytes
    // stay. The length is passed along so that the array does not depend on a terminating zero.
    QTest::newRow("binary garbage: not UTF-8") << QByteArray("\x01\x02\xff[link\nkind\n=\n\xfe", 15) << 0
                                               << "/dev/ttyS2" << 115200 << false;
}

void TestSettings::file()
{
    QFETCH(QByteArray, ini);
    QFETCH(int, kind);
    QFETCH(QString, where);
    QFETCH(int, baud);
    QFETCH(bool, valid);
    QTemporaryDir dir;
    const QString path = settingsFile(dir, ini);

    // The file is laid over settings that came from bytes, as in real use, so a row shows both
    // what the file replaces and what it leaves alone.
    auto s = LinkSettings::fromBytes(LinkSettings::toBytes(2, 0, 1));
    s.applyFile(path);
    QCOMPARE(int(s.kind), kind);
    // Only the field that the resulting kind uses is compared. Whatever is neither serial nor
    // local is shown as host:port, which suits these rows because the others all end as tcp.
    const QString got = s.kind == LinkKind::Serial  ? s.serialDevice()
                        : s.kind == LinkKind::Local ? s.localSocketPath()
                                                    : QStringLiteral("%1:%2").arg(s.host).arg(s.port);
    QCOMPARE(got, where);
    QCOMPARE(s.baud, baud);
    QCOMPARE(s.valid(), valid);
}

void TestSettings::unknownKeysNamed_data()
{
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<QString>("named");  // the key as the error names it; empty: no error
    QTest::newRow("misspelt device") << QByteArray("[link]\nkind=serial\ndevcie=/dev/ttyUSB0\n") << "[link] devcie";
    QTest::newRow("key before any group") << QByteArray("kind=serial\n[link]\nbaud=9600\n") << "„kind“";
    QTest::newRow("another group") << QByteArray("[lnik]\nkind=serial\n") << "lnik/kind";
    // `key` is missing from this list because it is accepted only from a file closed to others,
    // and this file is written without a set mode.
    QTest::newRow("every known key")
        << QByteArray("[link]\nkind=tcp\nsocket=/s\ndevice=/d\nbaud=9600\nhost=h\nport=1\nscene=Spur\n") << "";
}

void TestSettings::unknownKeysNamed()
{
    QFETCH(QByteArray, ini);
    QFETCH(QString, named);
    QTemporaryDir dir;
    const QString path = settingsFile(dir, ini);
    // Default settings are valid to begin with, so an invalid result here comes from the file
    // alone.
    LinkSettings s;
    s.applyFile(path);
    QCOMPARE(s.valid(), named.isEmpty());
    if (!named.isEmpty()) {
        QVERIFY2(s.error().contains(named), qPrintable(s.error()));
        // The error has to name the file as well as the key, so that the user knows where to
        // correct it.
        QVERIFY2(s.error().contains(path), qPrintable(s.error()));
    }
}

void TestSettings::keyInReadableFileRefused()
{
    QTemporaryDir dir;
    // Mode 0644 lets everybody read the key. The file is then refused: the key stays unset, and
    // the error must not repeat it, since error texts end up where others may see them.
    const QString path = settingsFile(dir, "[link]\nkind=tcp\nkey=geheim123\n", 0644);
    QVERIFY(!path.isEmpty());
    LinkSettings open;
    open.applyFile(path);
    QVERIFY(!open.valid());
    QVERIFY(open.key.isEmpty());
    QVERIFY(!open.error().contains("geheim123"));

    ::chmod(QFile::encodeName(path).constData(), 0600);
    // The same text is read again with only the mode changed, into a new object, so nothing left
    // from the refusal can influence the result.
    LinkSettings closed;
    closed.applyFile(path);
    QVERIFY(closed.valid());
    QCOMPARE(closed.key, QByteArray("geheim123"));

    // Unquoted, a comma splits the value and the key as written is lost: an error, not a guess.
    const QString commaPath = settingsFile(dir, "[link]\nkind=tcp\nkey=ab,cd, ef\n", 0600, QStringLiteral("comma.conf"));
    QVERIFY(!commaPath.isEmpty());
    LinkSettings comma;
    comma.applyFile(commaPath);
    QVERIFY(!comma.valid());
    QVERIFY(comma.key.isEmpty());
    QVERIFY(!comma.error().contains("ab,cd"));

    // Writing comma.conf again replaces its content. Comparing the returned path also checks the
    // write, because a failed one returns an empty path.
    QCOMPARE(settingsFile(dir, "[link]\nkind=tcp\nkey=\"ab,cd, ef\"\n", 0600, QStringLiteral("comma.conf")), commaPath);
    LinkSettings quoted;
    quoted.applyFile(commaPath);
    QVERIFY(quoted.valid());
    QCOMPARE(quoted.key, QByteArray("ab,cd, ef"));
}

void TestSettings::whatIsNoFileIsRefusedAtOnce_data()
{
    QTest::addColumn<bool>("key");  // the local key file, else the settings file
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("says");
    // Both readers must refuse these three in the same words, so the loop makes six rows from
    // them. Links follow separately, because there the readers differ.
    for (const bool key : {false, true}) {
        const char* reader = key ? "tcp.key" : "brick.conf";
        QTest::addRow("%s: FIFO", reader) << key << "fifo" << "eine benannte Pipe (FIFO), keine gewöhnliche Datei";
        QTest::addRow("%s: folder", reader) << key << "folder" << "ein Ordner, keine gewöhnliche Datei";
        QTest::addRow("%s: too big", reader) << key << "big" << "erlaubt sind höchstens";
    }
    // For the settings file a link is followed and its target judged, here a device. The key file
    // refuses the link itself, whatever it points to.
    QTest::newRow("brick.conf: link to a device") << false << "device" << "ein Gerät, keine gewöhnliche Datei";
    QTest::newRow("tcp.key: link") << true << "device" << "ein symbolischer Link; ihm wird hier nicht gefolgt";
}

// A FIFO would block the reader for good, a device read on without end: each is
// refused by what it is, before anything waits on it.
void TestSettings::whatIsNoFileIsRefusedAtOnce()
{
    QFETCH(bool, key);
    QFETCH(QString, kind);
    QFETCH(QString, says);
    QTemporaryDir dir;
    // This has to be set before the paths are asked for, so that the key file and its folder lie
    // in the temporary folder and not in the user's own runtime folder.
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(dir.path()));
    const QString path = key ? dravik::link::localKeyPath() : dir.filePath(QStringLiteral("brick.conf"));
    // The folder for the key file must exist before anything can be put at that path. The settings
    // file rows do not need it, but it does them no harm.
    QVERIFY(dravik::link::prepareSocketDir(dravik::link::defaultSocketDir()).ok());
    // mkfifo, mkdir and symlink all fail if the name is taken. That there is usually nothing to
    // remove is fine, so the result is not checked.
    QFile::remove(path);
    const QByteArray native = QFile::encodeName(path);
    if (kind == "fifo")
        QCOMPARE(::mkfifo(native.constData(), 0600), 0);
    else if (kind == "folder")
        QCOMPARE(::mkdir(native.constData(), 0700), 0);
    else if (kind == "device")
        QCOMPARE(::symlink("/dev/zero", native.constData()), 0);
    else {
        QFile big(path);
        // resize gives the file its 102400 bytes without writing them; only the size matters, and
        // it has to stay above the limit of both readers.
        QVERIFY(big.open(QIODevice::WriteOnly) && big.resize(100 * 1024));
        big.close();
        // With a private mode, the size is the only thing left to object to; otherwise the key
        // file could be refused for its permissions instead.
        QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner));
    }

    QElapsedTimer t;
    t.start();
    QString error;
    if (key) {
        // The client simply gets no key and no reason, so the text to check comes from the server
        // side, which must fail as well and not put a new key in place of what is there.
        QVERIFY(!dravik::link::clientLocalKey());
        const auto made = dravik::link::serverLocalKey();
        QVERIFY(!made.ok());
        error = made.description;
    } else {
        LinkSettings s;
        s.applyFile(path);
        error = s.error();
    }
    // This catches a reader that waits for a while and then gives up. One that blocks for good on
    // the FIFO would never get here and would hang the test instead.
    QVERIFY2(t.elapsed() < 2000, qPrintable(QString::number(t.elapsed())));
    QVERIFY2(error.contains(says), qPrintable(error));
    QVERIFY2(error.contains(path), qPrintable(error));
    // unlink removes the FIFO, the file or the link itself, never the link's target. It fails on a
    // folder, which rmdir then takes away.
    if (::unlink(native.constData()) != 0)
        ::rmdir(native.constData());
    qunsetenv("XDG_RUNTIME_DIR");
}

void TestSettings::keyAsWritten_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QByteArray>("key");  // empty: refused
    QTest::addColumn<QString>("says");
    // 255 and 256 bytes sit on either side of the limit. The longer key must be refused whole: cut
    // to 255 bytes it would be a different key, and the mismatch would be hard to trace.
    QTest::newRow("255 bytes") << "[link]\nkey=" + QByteArray(255, 'k') + "\n" << QByteArray(255, 'k') << QString();
    QTest::newRow("256 bytes: more than a HELLO carries")
        << "[link]\nkey=" + QByteArray(256, 'k') + "\n" << QByteArray() << "höchstens 255";
    // The two bytes c3 bc must arrive unchanged; the single fc in the next row is the same letter
    // in Latin-1 and is refused. A hex escape in C++ runs on as long as hex digits follow, so
    // these literals work only because the next letter is an s or a g.
    QTest::newRow("umlaut") << QByteArray("[link]\nkey=Schl\xc3\xbcssel\n") << QByteArray("Schl\xc3\xbcssel") << QString();
    QTest::newRow("not UTF-8") << QByteArray("[link]\nkey=Schl\xfcssel\n") << QByteArray() << "UTF-8";
    QTest::newRow("byte-order mark in the value")
        << QByteArray("[link]\nkey=\xef\xbb\xbfgeheim\n") << QByteArray() << "Byte-Order-Zeichen";
    QTest::newRow("byte-order mark at the start of the file")
        << QByteArray("\xef\xbb\xbf[link]\nkey=geheim\n") << QByteArray() << "UTF-8";
}

void TestSettings::keyAsWritten()
{
    QFETCH(QByteArray, file);
    QFETCH(QByteArray, key);
    QFETCH(QString, says);
    QTemporaryDir dir;
    const QString path = settingsFile(dir, file, 0600);
    QVERIFY(!path.isEmpty());
    LinkSettings s;
    s.applyFile(path);
    QCOMPARE(s.key, key);
    // In this table an empty key stands for a refusal, so valid settings and a key that was taken
    // must always go together.
    QCOMPARE(s.valid(), !key.isEmpty());
    QVERIFY2(s.error().contains(says), qPrintable(s.error()));
    // No error may quote the key, not even in part: four k in a row would already give away a
    // piece of the long one.
    QVERIFY(!s.error().contains("kkkk") && !s.error().contains("geheim"));
}

void TestSettings::helloKey_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<QByteArray>("configured");
    QTest::addColumn<int>("fileMode");  // of the local key file; 0: none
    QTest::addColumn<QByteArray>("sent");
    // The order checked by these rows: a configured key comes first; otherwise the local key is
    // used, but only for this machine and only from a file closed to others. In every other case
    // nothing is sent.
    QTest::newRow("loopback, nothing configured") << "127.0.0.1" << QByteArray() << 0600 << QByteArray("local-key");
    QTest::newRow("localhost") << "localhost" << QByteArray() << 0600 << QByteArray("local-key");
    QTest::newRow("configured key wins") << "127.0.0.1" << QByteArray("mine") << 0600 << QByteArray("mine");
    QTest::newRow("never to another machine") << "192.168.1.20" << QByteArray() << 0600 << QByteArray();
    QTest::newRow("no key file") << "127.0.0.1" << QByteArray() << 0 << QByteArray();
    QTest::newRow("key file others can read") << "127.0.0.1" << QByteArray() << 0644 << QByteArray();
}

void TestSettings::helloKey()
{
    QFETCH(QString, host);
    QFETCH(QByteArray, configured);
    QFETCH(int, fileMode);
    QFETCH(QByteArray, sent);
    QTemporaryDir runtime;
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    QVERIFY(prepareSocketDir(defaultSocketDir()).ok());
    // Mode 0 stands for no key file at all, not for a file without permissions.
    if (fileMode != 0) {
        QFile f(localKeyPath());
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("local-key");
        f.close();
        ::chmod(QFile::encodeName(localKeyPath()).constData(), static_cast<mode_t>(fileMode));
    }
    LinkSettings s;
    s.kind = LinkKind::Tcp;
    s.host = host;
    s.key = configured;
    // The local key is looked up under XDG_RUNTIME_DIR, so this call has to come before the
    // variable is unset.
    QCOMPARE(s.helloKey(), sent);
    qunsetenv("XDG_RUNTIME_DIR");
}

void TestSettings::loadUsesConfigHome()
{
    QTemporaryDir dir;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.path()));
    QVERIFY(QDir().mkpath(dir.filePath("Dravik")));
    QFile f(dir.filePath("Dravik/brick.conf"));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("[link]\nkind=serial\ndevice=/dev/ttyACM7\n");
    f.close();
    // The bytes say local socket and the file says serial, so a serial result proves that the file
    // was found under XDG_CONFIG_HOME and took precedence.
    const auto s = LinkSettings::load(LinkSettings::toBytes(0, 1, 1));
    // Unset before the comparisons, because a failed QCOMPARE returns from the function at once
    // and would leave the variable set for later cases.
    qunsetenv("XDG_CONFIG_HOME");
    QCOMPARE(s.kind, LinkKind::Serial);
    QCOMPARE(s.serialDevice(), QStringLiteral("/dev/ttyACM7"));
}

void TestSettings::socketDir_data()
{
    QTest::addColumn<int>("mode");     // mode of an existing folder; -1: none yet, -2: a symlink
    QTest::addColumn<bool>("accepted");
    QTest::newRow("made fresh") << -1 << true;
    QTest::newRow("existing 0700") << 0700 << true;
    QTest::newRow("existing 0755") << 0755 << false;
    QTest::newRow("existing 0770") << 0770 << false;
    // The target is private, so only the link itself can be the reason for the refusal.
    QTest::newRow("a symlink to a private folder") << -2 << false;
}

void TestSettings::socketDir()
{
    QFETCH(int, mode);
    QFETCH(bool, accepted);
    QTemporaryDir base;
    const QString dir = base.filePath("dravik");
    const QByteArray native = QFile::encodeName(dir);
    if (mode >= 0) {
        QCOMPARE(::mkdir(native.constData(), 0700), 0);
        // mkdir filters its mode through the umask: 0770 would become 0750 under 022. The separate
        // chmod gives the folder exactly the mode the row names.
        QCOMPARE(::chmod(native.constData(), static_cast<mode_t>(mode)), 0);
    } else if (mode == -2) {
        QVERIFY(QDir().mkdir(base.filePath("real")));
        ::chmod(QFile::encodeName(base.filePath("real")).constData(), 0700);
        QCOMPARE(::symlink(QFile::encodeName(base.filePath("real")).constData(), native.constData()), 0);
    }
    const auto prepared = prepareSocketDir(dir);
    QCOMPARE(prepared.ok(), accepted);
    // The description is empty exactly when the folder is accepted, so every refusal comes with a
    // text.
    QCOMPARE(prepared.description.isEmpty(), accepted);
    if (mode == -1) {
        struct stat st {};
        QCOMPARE(::stat(native.constData(), &st), 0);
        // The mask drops the file type bits from st_mode. What remains must be exactly 0700, the
        // same mode an existing folder needs to be accepted.
        QCOMPARE(int(st.st_mode & 0777), 0700);
    }
}

void TestSettings::transportFailures()
{
    QTemporaryDir dir;
    // The folder exists and only the socket is missing, so the failure is that nobody is there and
    // not that something is in the way.
    LocalSocketTransport local(dir.filePath("nobody.sock"));
    QVERIFY(!local.open(200));
    QCOMPARE(local.lastFailure(), Transport::Failure::NothingThere);
    QVERIFY(local.lastError().contains("nobody.sock"));

    SerialTransport serial({dir.filePath("ttyNone"), kDefaultBaud});
    QVERIFY(!serial.open(200));
    QCOMPARE(serial.lastFailure(), Transport::Failure::NothingThere);
    QVERIFY(serial.lastError().contains("gibt es nicht"));

    // The text is asked for directly, without an open that fails, so this check runs as any user.
    // It must mention logging in again, since a new group membership only counts from then on.
    QVERIFY(serialAccessDeniedText("/dev/null").contains("anmelden"));
}

void TestSettings::serialHeldByAnother()
{
    int master = -1, slave = -1;
    char name[128] = {};
    // openpty creates a terminal pair and writes the path of the slave side into `name`; the
    // transports open that path just like a real serial device.
    QCOMPARE(::openpty(&master, &slave, name, nullptr, nullptr), 0);
    struct termios tio {};
    ::tcgetattr(master, &tio);
    ::cfmakeraw(&tio);
    ::tcsetattr(master, TCSANOW, &tio);
    SerialTransport first({QString::fromLocal8Bit(name), kDefaultBaud});
    QVERIFY2(first.open(200), qPrintable(first.lastError()));
    // `first` must still be open here. Both ports live in one process, so the exclusion has to
    // work between two opens and not just between two processes.
    SerialTransport second({QString::fromLocal8Bit(name), kDefaultBaud});
    QVERIFY(!second.open(200));
    QCOMPARE(second.lastFailure(), Transport::Failure::Busy);
    QVERIFY(second.lastError().contains("anderen Programm"));
    first.close();
    ::close(slave);
    ::close(master);
}

void TestSettings::serialHangUpCloses()
{
    int master = -1, slave = -1;
    char name[128] = {};
    QCOMPARE(::openpty(&master, &slave, name, nullptr, nullptr), 0);
    SerialTransport port({QString::fromLocal8Bit(name), kDefaultBaud});
    // The port is opened while the test still holds both ends; closing the master afterwards is
    // what hangs it up.
    QVERIFY2(port.open(200), qPrintable(port.lastError()));
    ::close(slave);
    ::close(master);  // the far end hangs up
    // A hung-up port keeps reporting errors; the transport closes instead of spinning on it.
    QElapsedTimer t;
    t.start();
    // A read may notice the hang-up only after some tries, so reading goes on until the port
    // closes. The limit of one second lets the test fail instead of looping forever.
    while (port.isOpen() && t.elapsed() < 1000)
        port.read(50);
    QVERIFY(!port.isOpen());
    // Once closed, a write must report failure.
    QVERIFY(!port.write("x", 50));
}

void TestSettings::serialAccessDenied_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("says");
    // The advice depends on the mode of the device: with 0660 joining its group opens it, with
    // 0600 the group has no rights and joining would change nothing.
    QTest::newRow("group may use it: join the group") << 0660 << "„dialout“ angehören";
    QTest::newRow("owner only: the group would not help") << 0600 << "nur für ihren Besitzer";
}

void TestSettings::serialAccessDenied()
{
    QFETCH(int, mode);
    QFETCH(QString, says);
    // As root every device opens; the refusal is seen by running as an unprivileged user.
    if (::getuid() != 0 || !QFileInfo::exists("/usr/sbin/runuser") || !::getgrnam("dialout"))
        QSKIP("needs root, runuser and a dialout group");
    int master = -1, slave = -1;
    char name[128] = {};
    QCOMPARE(::openpty(&master, &slave, name, nullptr, nullptr), 0);
    // The slave side is handed to root and dialout. The user nobody is normally neither, so the
    // mode decides what the program is told and the group name in the text is known.
    QCOMPARE(::chown(name, 0, ::getgrnam("dialout")->gr_gid), 0);
    QCOMPARE(::chmod(name, static_cast<mode_t>(mode)), 0);
    QProcess sim;
    sim.start("/usr/sbin/runuser", {"-u", "nobody", "--", QStringLiteral(BRICK_SIM_PATH), "--headless", "--serial",
                                    QString::fromLocal8Bit(name)});
    // The program has to give up by itself when the port cannot be opened; if it is still running
    // after five seconds, the test fails.
    QVERIFY(sim.waitForFinished(5000));
    const QString err = QString::fromUtf8(sim.readAllStandardError());
    ::close(slave);
    ::close(master);
    // The user nobody may be denied the program file itself, for instance in a private build
    // folder. That message lacks the word for serial and says nothing about the port, so the case
    // is skipped.
    if (err.contains("Permission denied") && !err.contains("seriell"))
        QSKIP("the server program is not reachable for an unprivileged user here");
    QCOMPARE(sim.exitCode(), 1);
    QVERIFY2(err.contains(says), qPrintable(err));
    QVERIFY(err.contains("anmelden"));
}

// No window system is needed: this main creates only a core application. The .moc include after it
// is required because the Q_OBJECT class is defined in this .cpp and not in a header.
QTEST_GUILESS_MAIN(TestSettings)
#include "tst_settings.moc"
