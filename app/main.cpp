// nbsetup: the setup server of the Nimbara suite.
//
//   nbsetup --headless [FILE]   load FILE (default: NIMBARA.INI in the home
//                               directory) and serve it without a window; status
//                               lines go to standard error; SIGTERM or SIGINT end it.

#include "app/LocaleSeparators.h"
#include "app/NBSetupServer.h"
#include "app/UnixSignalWatcher.h"

#include <QCoreApplication>
#include <QDir>
#include <QStringList>
#include <csignal>
#include <cstdio>
#include <string>

namespace {

void WriteStatusLine(const std::string& text) {
    std::string line = text;
    for (char& c : line)
        if (c == '\r' || c == '\n')
            c = ' ';
    line.push_back('\n');
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

int Usage() {
    std::fputs("usage: nbsetup --headless [FILE]\n"
               "The main window is not part of this build; run the server with --headless.\n",
               stderr);
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    QCoreApplication::setApplicationName("NB Setup");

    bool headless = false;
    QString fileName;
    const QStringList arguments = QCoreApplication::arguments().mid(1);
    for (const QString& argument : arguments) {
        if (argument == "--headless")
            headless = true;
        else if (argument == "--help" || argument == "-h")
            return Usage();
        else if (argument.startsWith("--"))
            return Usage();
        else if (fileName.isEmpty())
            fileName = argument;
        else
            return Usage();
    }
    if (!headless)
        return Usage();

    nb::SetSeparatorsFromLocale();
    nb::TUnixSignalWatcher signalWatcher({SIGTERM, SIGINT, SIGHUP});
    QObject::connect(&signalWatcher, &nb::TUnixSignalWatcher::SignalReceived, &application,
                     [](int) { QCoreApplication::quit(); });

    nb::TNBSetupServer server(QDir::currentPath().toStdString() + "/", WriteStatusLine);
    QObject::connect(&server, &nb::TNBSetupServer::CloseRequested, &application,
                     &QCoreApplication::quit);

    const std::string setupFile = fileName.isEmpty()
                                      ? server.DefaultSetupFile()
                                      : QDir::current().absoluteFilePath(fileName).toStdString();
    server.Document().LoadSetupFile(setupFile);
    server.Login().Start();

    const int code = QCoreApplication::exec();
    server.AddStatusMessage("NB Setup stopped");
    return code;
}
