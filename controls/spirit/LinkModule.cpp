/*
 * Finds the link library at run time, loads it and has its entry function make the link. The first
 * loadBrickLink does the search; later ones reuse its outcome. When a step fails, the caller gets
 * a link that stays closed and carries the reason, so it need not check for null.
 */
#include "LinkModule.h"

#include "common/Result.h"
#include "common/Status.h"
#include "desktop/InstallLayout.h"

#include <QDir>
#include <QFileInfo>
#include <QLibrary>

#include <dlfcn.h>

namespace spirit {

namespace {

const char* const kModuleFile = "spirit_link.so";

// Beside the code that holds this function (the plugin), else in the program's control folders.
QString modulePath()
{
    QStringList folders;
    Dl_info info{};
    if (::dladdr(reinterpret_cast<void*>(&modulePath), &info) != 0 && info.dli_fname)
        folders << QFileInfo(QFile::decodeName(info.dli_fname)).absolutePath();
    folders << dravik::install::controlFolders();
    for (const QString& folder : folders) {
        const QString path = QDir(folder).filePath(QLatin1String(kModuleFile));
        if (QFileInfo::exists(path))
            return path;
    }
    // No file was found, but a path is still returned so that the failure text can name where the
    // library was expected.
    return folders.isEmpty() ? QString::fromLatin1(kModuleFile) : QDir(folders.first()).filePath(QLatin1String(kModuleFile));
}

// Once per process; the module stays loaded, since links made by it may live until the end:
// the handle goes at exit, and a QLibrary let go of does not unload what it loaded.
const dravik::Result<MakeLinkEntry>& module()
{
    static QLibrary library;
    // The initializer runs once, and a failure is kept as well: a library put in place later is
    // not noticed until the process restarts.
    static const dravik::Result<MakeLinkEntry> loaded = [] {
        const QString path = modulePath();
        library.setFileName(path);
        // resolve loads the library first and gives null both when that fails and when the entry
        // is absent; the text below therefore checks whether the file exists.
        if (const auto make = reinterpret_cast<MakeLinkEntry>(library.resolve(kLinkModuleEntry)))
            return dravik::Result<MakeLinkEntry>::of(make);
        return dravik::Result<MakeLinkEntry>::failure(
            QStringLiteral("Die Verbindungsbibliothek %1 lässt sich nicht laden: %2.")
                .arg(path, QFileInfo::exists(path)
                               ? QStringLiteral("sie ist keine passende Bibliothek, oder ihr fehlt eine, die sie braucht")
                               : QStringLiteral("sie fehlt")));
    }();
    return loaded;
}

class UnloadedLink final : public dravik::Link {
public:
    explicit UnloadedLink(QString why) : m_why(std::move(why)) {}
    using dravik::BrickCalls::call;
    dravik::CallResult call(const dravik::OperationInfo& op, dravik::CallKind, const std::vector<dravik::Value>&) override
    {
        // Nothing was open, so closing answers false instead of reporting the load failure again.
        if (op.op == dravik::Op::CloseLink)
            return dravik::CallResult::of(dravik::Value::flag(false));
        return dravik::CallResult::fault(dravik::status::Exception, m_why);
    }
    bool isOpen() const override { return false; }
    void setEventSink(dravik::EventSink) override {}
    QString lastError() const override { return m_why; }

private:
    QString m_why;
};

} // namespace

std::unique_ptr<dravik::Link> loadBrickLink(const QByteArray& settingsBytes)
{
    const dravik::Result<MakeLinkEntry>& m = module();
    if (!m.ok())
        return std::make_unique<UnloadedLink>(m.description);
    // The entry hands over a raw pointer that the caller comes to own through the unique_ptr
    // below.
    dravik::Link* made = m.value(&settingsBytes);
    if (!made)
        return std::make_unique<UnloadedLink>(QStringLiteral("Die Verbindung zum Baustein ließ sich nicht anlegen."));
    return std::unique_ptr<dravik::Link>(made);
}

} // namespace spirit
