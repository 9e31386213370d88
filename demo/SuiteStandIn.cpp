// A stand-in for one of the suite's programs (NBRtu, NBMBRtu, NBDecode, NBMDecode,
// NBDataStore) in the demo: linked under the program's name in NB Setup's home
// directory, it shows its "window" the way the real program does, by owning the
// bus name com.orvane.Nimbara.Window.<window class>, and idles. It ends when NB
// Setup leaves the bus (or the bus ends), so that a demo leaves nothing behind.

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusServiceWatcher>
#include <QFileInfo>
#include <cstdio>

namespace {

// The window class of each program; the data store's is the one NB Setup looks for.
QString WindowClass(const QString& program) {
    static const std::pair<const char*, const char*> kClasses[] = {
        {"NBDataStore", "TfrmDataStoreMain"}, {"NBRtu", "TfrmRtuMain"},
        {"NBMBRtu", "TfrmMBRtuMain"},         {"NBDecode", "TfrmDecodeMain"},
        {"NBMDecode", "TfrmMDecodeMain"},
    };
    for (const auto& [name, windowClass] : kClasses)
        if (program.compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
            return QLatin1String(windowClass);
    return QStringLiteral("Tfrm%1Main").arg(program);
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    // Called by its link's name (the file itself is the same for every program).
    const QString program = QFileInfo(QString::fromLocal8Bit(argv[0])).fileName();
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        std::fprintf(stderr, "%s: no session bus\n", qPrintable(program));
        return 1;
    }
    const QString window = QStringLiteral("com.orvane.Nimbara.Window.") + WindowClass(program);
    if (!bus.registerService(window)) {
        std::fprintf(stderr, "%s: %s is taken: the program runs already\n", qPrintable(program),
                     qPrintable(window));
        return 1;
    }
    // NB Setup started us: when it leaves, so do we.
    QDBusServiceWatcher setup(QStringLiteral("com.orvane.NBSetup"), bus,
                              QDBusServiceWatcher::WatchForUnregistration);
    QObject::connect(&setup, &QDBusServiceWatcher::serviceUnregistered, &app,
                     &QCoreApplication::quit);
    if (!bus.interface()->isServiceRegistered(QStringLiteral("com.orvane.NBSetup")).value()) {
        std::fprintf(stderr, "%s: NB Setup is not running, and it starts this program\n",
                     qPrintable(program));
        return 1;
    }
    bus.connect(QString(), QStringLiteral("/org/freedesktop/DBus/Local"),
                QStringLiteral("org.freedesktop.DBus.Local"), QStringLiteral("Disconnected"), &app,
                SLOT(quit()));
    return app.exec();
}
