// libFuzzer target: any bytes as the profile list "profiles.json", shown by
// the profile manager in management mode and closed with OK. It aborts when
// the manager starts a program, removes or makes a folder, or overwrites a
// list it could not read.
//
// One manager serves every input: building the dialog cost four times what
// reading a list and showing its buttons does. Each input is read in as the
// manager's own Cancel button of the profile editor reads the list again:
// the editor closes and the buttons, the greeting and the start-up tick are
// made anew from the file, as a new manager makes them.

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "jsonduplicatekeys.h"
#include "devices/profilemanager.h"
#include "foundation/widgets/messagebox.h"
#include "services/newinstance.h"
#include "ui_profilemanager.h"

namespace {

constexpr size_t kMaxInput = 256 * 1024;

QApplication* g_app = nullptr;
QTemporaryDir* g_dir = nullptr;
ProfileManager* g_manager = nullptr;

QStringList Folders(const QString& root)
{
    QStringList all;
    for (const QString& d : QDir(root + "/profiles").entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        all << d;
    return all;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    static int argc = 1;
    static char name[] = "fuzz_profilelist";
    static char* argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    g_app = new QApplication(argc, argv);
    g_dir = new QTemporaryDir;
    QDir().mkpath(g_dir->filePath("config/profiles/Garage01"));
    QDir().mkpath(g_dir->filePath("keep"));
    SetInstanceStarter([](const QString&, const QStringList&) -> bool { std::abort(); });
    SetMessageBoxResponder([](const MessageBoxCall&) { return 0; });
    // Closed with OK once, which stores its start-up choice: from then on
    // the Cancel that reads each input has no choice left to store.
    g_manager = new ProfileManager(nullptr, false, g_dir->filePath("config"));
    g_manager->Form()->buttonBox->button(QDialogButtonBox::Ok)->click();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!g_app)
        LLVMFuzzerInitialize(nullptr, nullptr);
    if (size > kMaxInput)
        return 0;
    if (FuzzJsonHasDuplicateKey(QByteArray::fromRawData(reinterpret_cast<const char*>(data), int(size))))
        return 0;
    const QString config = g_dir->filePath("config");
    const QString path = config + "/profiles.json";
    const QByteArray bytes(reinterpret_cast<const char*>(data), int(size));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            std::abort();
        file.write(bytes);
    }
    const QStringList before = Folders(config);
    // The last OK stored its start-up choice, so Cancel has nothing left to
    // store: it only reads the new list.
    g_manager->Form()->pbCancelProfile->click();
    const bool unreadable = !g_manager->LoadError().isEmpty();
    g_manager->Form()->buttonBox->button(QDialogButtonBox::Ok)->click();
    if (Folders(config) != before || !QDir(g_dir->filePath("keep")).exists())
        std::abort();
    if (unreadable) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly) || file.readAll() != bytes)
            std::abort();
    }
    return 0;
}
