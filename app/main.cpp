// nbsetup: the setup server of the Nimbara suite.
//
//   nbsetup [--headless] [--system] [-Embedding | FILE]
//
// Loads FILE (default: the registry's Default_INI, else NIMBARA.INI in the home
// directory) and serves it. With a display it shows its main window; with
// --headless, or without a display, it runs without one and writes its status
// lines to standard error. SIGTERM, SIGINT and SIGHUP shut it down in order.

#include "app/AdminObject.h"
#include "app/ComOwnerAdapter.h"
#include "app/LocaleSeparators.h"
#include "app/NBSetupServer.h"
#include "app/StartUp.h"
#include "app/UnixSignalWatcher.h"
#include "app/gui/NBSetupForm.h"
#include "channels/ClientLimits.h"
#include "channels/com/ComServer.h"
#include "channels/dde/DdeAdaptor.h"
#include "channels/opc/OpcAdaptor.h"
#include "platform/core/CodePage.h"
#include "platform/qt/BusPresence.h"

#include <QApplication>
#include <QDir>
#include <QStringList>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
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

// A positive whole number from the registry's Settings key, else fallback (and a
// status line when the value is there but no such number).
std::uint64_t PositiveSetting(const nb::TRegistry& registry, nb::TNBSetupServer& server,
                              const char* name, std::uint64_t fallback, const char* unit) {
    std::string text;
    if (!registry.ReadString(nb::kSettingsKey, name, text))
        return fallback;
    bool ok = false;
    const qulonglong value = QString::fromStdString(text).toULongLong(&ok);
    if (ok && value > 0)
        return value;
    server.AddStatusMessage(std::string(name) + " \"" + text +
                            "\" in the registry is not a number of " + unit +
                            ": the limit stays at " + std::to_string(fallback));
    return fallback;
}

// What one client may send and hold on the channels (channels/ClientLimits.h).
void ApplyClientLimits(const nb::TRegistry& registry, nb::TNBSetupServer& server) {
    nb::TClientLimits limits;
    limits.MaxValueBytes = static_cast<std::size_t>(
        PositiveSetting(registry, server, "MaxValueKB", limits.MaxValueBytes >> 10, "kibibytes")
        << 10);
    for (std::size_t kind = 0; kind < nb::kHoldingKinds; ++kind) {
        const nb::THoldingInfo& info = nb::HoldingInfo(static_cast<nb::THolding>(kind));
        limits.MaxHeld[kind] = static_cast<std::size_t>(
            PositiveSetting(registry, server, info.Setting, info.Default, info.Noun));
    }
    nb::SetClientLimits(limits);
}

int Usage(const std::string& error) {
    if (!error.empty())
        std::fprintf(stderr, "nbsetup: %s\n", error.c_str());
    std::fputs("usage: nbsetup [--headless] [--system] [-Embedding | FILE]\n", stderr);
    return 2;
}

bool DisplayAvailable() {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        if (const char* value = std::getenv(name); value && *value)
            return true;
    return false;
}

} // namespace

int main(int argc, char** argv) {
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const nb::TCommandLine line = nb::ParseCommandLine(arguments);
    if (line.Help || !line.Error.empty())
        return Usage(line.Error);
    const bool headless = line.Headless || !DisplayAvailable();

    std::unique_ptr<QCoreApplication> application =
        headless ? std::make_unique<QCoreApplication>(argc, argv)
                 : std::make_unique<QApplication>(argc, argv);
    QCoreApplication::setApplicationName("NB Setup");
    QCoreApplication::setApplicationVersion(QStringLiteral("0.1"));
    nb::SetSeparatorsFromLocale();

    // One instance per bus: a second start brings the first to the front and ends.
    nb::TBusPresence presence(line.SystemBus);
    QString busError;
    const nb::TBusPresence::TClaim claim = presence.Claim(busError);
    if (claim == nb::TBusPresence::TClaim::AlreadyRunning) {
        if (!presence.BringRunningInstanceToFront(busError)) {
            std::fprintf(stderr, "nbsetup: NB Setup is running but does not answer: %s\n",
                         busError.toLocal8Bit().constData());
            return 1;
        }
        std::fputs("nbsetup: NB Setup is already running; it was brought to the front\n", stderr);
        return 0;
    }

    nb::TRegistry registry;
    const std::string home =
        nb::DetermineHomeDirectory(registry, QDir::currentPath().toStdString());
    nb::TNBSetupServer server(home, headless ? WriteStatusLine : nb::TStatusLog::TLineListener(),
                              registry);
    if (claim == nb::TBusPresence::TClaim::NoBus)
        server.AddStatusMessage(std::string("No D-Bus ") + (line.SystemBus ? "system" : "session") +
                                " bus (" + busError.toStdString() +
                                "): running without client channels");
    // The code page of the setup's text for the client channels (UTF-8 unless the
    // registry names another).
    if (std::string codePage; registry.ReadString(nb::kSettingsKey, "CodePage", codePage) &&
                              !nb::SetCodePageByName(codePage))
        server.AddStatusMessage("Unknown code page \"" + codePage +
                                "\" in the registry: the client channels use UTF-8");

    // Setup files larger than this are refused before reading: loading one would
    // take more memory than a setup server may sensibly use.
    server.Document().SetMaxFileBytes(
        PositiveSetting(registry, server, "MaxSetupFileMB",
                        nb::TSetupDocument::kDefaultMaxFileBytes >> 20, "megabytes")
        << 20);
    ApplyClientLimits(registry, server);

    // Only the instance that owns the bus name serves automation objects.
    nb::TComOwnerAdapter comOwner(server.Session(), server.Database(), server.DatabaseCommands(),
                                  server.DatabaseMirror(), server.StatusLog(), server.Login(),
                                  server.Launcher());
    std::unique_ptr<nb::TComServer> comServer;
    if (claim == nb::TBusPresence::TClaim::Owner) {
        comServer = std::make_unique<nb::TComServer>(comOwner, presence.Connection());
        if (QString comError; !comServer->Register(comError)) {
            server.AddStatusMessage("Automation channel not available: " + comError.toStdString());
            comServer.reset();
        }
    }
    if (comServer) {
        server.SetClientEvents(&comServer->Events());
        comServer->SetGate(&server.Guard());
    }
    // The DDE side, served by the owner of the bus name too.
    std::unique_ptr<nb::TDdeAdaptor> ddeAdaptor;
    std::unique_ptr<nb::TDdeServer> ddeServer;
    if (claim == nb::TBusPresence::TClaim::Owner) {
        ddeAdaptor = std::make_unique<nb::TDdeAdaptor>(presence.Connection());
        ddeServer = std::make_unique<nb::TDdeServer>(
            comOwner, *ddeAdaptor, presence.Connection().baseService().toStdString());
        ddeAdaptor->SetManager(&ddeServer->Manager());
        ddeAdaptor->SetGate(&server.Guard());
        if (QString ddeError; !ddeAdaptor->Register(ddeError)) {
            ddeServer->Manager().ReportError("DDE channel not available - " +
                                             ddeError.toStdString());
            ddeAdaptor.reset();
            ddeServer.reset();
        } else {
            ddeServer->Manager().Initialize();
            comOwner.SetDde(ddeServer.get(), [&ddeServer, app = application.get()] {
                QMetaObject::invokeMethod(
                    app,
                    [&ddeServer] {
                        if (ddeServer)
                            ddeServer->DeliverPending();
                    },
                    Qt::QueuedConnection);
            });
            server.SetDdeServer(ddeServer.get());
        }
    }
    // The data-access server, on the same terms; its objects' update pass runs on
    // the pulse.
    std::unique_ptr<nb::TOpcAdaptor> opcAdaptor;
    if (claim == nb::TBusPresence::TClaim::Owner) {
        opcAdaptor = std::make_unique<nb::TOpcAdaptor>(
            server.Stores(), presence.Connection(),
            [&server](const std::string& line) { server.AddStatusMessage(line); });
        if (QString opcError; !opcAdaptor->Register(opcError)) {
            server.AddStatusMessage("OPC server not available - " + opcError.toStdString());
            opcAdaptor.reset();
        } else {
            opcAdaptor->SetGate(&server.Guard());
            // No update pass reads the store while a long operation fills it.
            QObject::connect(&server.PulseTimer(), &QTimer::timeout, opcAdaptor.get(),
                             [adaptor = opcAdaptor.get(), &server] {
                                 if (!server.Guard().Busy())
                                     adaptor->UpdatePass(nb::HostDateTimeNow());
                             });
        }
    }
    // The administrator's view of the running server (nbsetupctl status).
    nb::TAdminObject admin([&] {
        QVariantMap status;
        status["file"] = QString::fromStdString(server.Document().FileName());
        status["items"] = qulonglong(server.Document().Store()->Count());
        const nb::TGenServer* database = server.Database().Server();
        status["database"] =
            QString::fromStdString(database ? database->Group().ODBCSource : std::string());
        status["database_connected"] = server.Database().Connected();
        status["automation_objects"] = qulonglong(comServer ? comServer->ObjectCount() : 0);
        status["dde_conversations"] =
            qulonglong(ddeServer ? ddeServer->Manager().ConversationCount() : 0);
        status["opc_objects"] = qulonglong(opcAdaptor ? opcAdaptor->ServerCount() : 0);
        status["opc_groups"] = qulonglong(opcAdaptor ? opcAdaptor->GroupCount() : 0);
        status["pid"] = QCoreApplication::applicationPid();
        return status;
    });
    admin.SetReInitialize([&server] { server.Commands().ReInitialize(); });
    if (claim == nb::TBusPresence::TClaim::Owner) {
        if (QString adminError; !admin.Register(presence.Connection(), adminError))
            server.AddStatusMessage("Administration object not available - " +
                                    adminError.toStdString());
    }
    if (claim == nb::TBusPresence::TClaim::Owner)
        server.AttachBus(presence.Connection());
    std::unique_ptr<nb::TNBSetupForm> form;
    if (!headless)
        form = std::make_unique<nb::TNBSetupForm>(server);
    else
        server.TransferProgress().SetListener(nb::TTransferReporter::StatusLines(server));
    QObject::connect(&presence, &nb::TBusPresence::BringToFrontRequested, application.get(), [&] {
        if (form) {
            form->BringToFront();
        } else {
            server.AddStatusMessage("Another start of NB Setup asked for the window: none in "
                                    "a headless run");
        }
    });
    // Every stop goes through the server, which runs it after a long operation
    // that runs when it comes; the window closes itself once it is done.
    if (!form) {
        QObject::connect(&server, &nb::TNBSetupServer::CloseRequested, application.get(),
                         [&] { server.RequestStop(); });
        QObject::connect(&server, &nb::TNBSetupServer::Stopped, application.get(),
                         &QCoreApplication::quit, Qt::QueuedConnection);
    }

    // A stop signal is the administrator's decision: no confirmation is asked.
    nb::TUnixSignalWatcher signalWatcher({SIGTERM, SIGINT, SIGHUP});
    QObject::connect(&signalWatcher, &nb::TUnixSignalWatcher::SignalReceived, application.get(),
                     [&](int) { server.RequestStop(true); });

    const std::string setupFile =
        line.SetupFile.empty() ? nb::DefaultSetupFileName(registry, home)
                               : QDir::current()
                                     .absoluteFilePath(QString::fromStdString(line.SetupFile))
                                     .toStdString();
    if (form)
        form->showMinimized();
    server.Start(setupFile);

    const int code = QCoreApplication::exec();
    server.AddStatusMessage("NB Setup stopped");
    if (!server.FinalSaveError().empty()) {
        // Said on standard error in either mode: headless, as a status line like the
        // others; with a window, whose log is gone now, as a plain line.
        const std::string text = "Error 301: the final save failed - " + server.FinalSaveError() +
                                 "; the setup file was left as it was and the changes since "
                                 "the last save are lost";
        if (headless)
            server.AddStatusMessage(text);
        else
            std::fprintf(stderr, "nbsetup: %s\n", text.c_str());
        return code == 0 ? 1 : code;
    }
    return code;
}
