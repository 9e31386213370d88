#include "db/LogServer.h"

namespace nb {
namespace {

// The extension of a file name with its dot; empty when it has none.
std::string ExtensionOf(std::string_view name) {
    const std::size_t dot = name.rfind('.');
    const std::size_t slash = name.rfind('/');
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash))
        return {};
    return std::string(name.substr(dot));
}

} // namespace

TLOGServer::TLOGServer(TDataStoreGroupSetup group, TQualityLog decoderQuality,
                       TQualityLog rtuQuality)
    : TGenServer(std::move(group)), fDecoderQuality(std::move(decoderQuality)),
      fRtuQuality(std::move(rtuQuality)) {}

TLOGServer::~TLOGServer() = default;

void TLOGServer::Init() {
    fDefaultExtension = ExtensionOf(fGroup.LogOutputFile);
    auto make = [&](const std::string& directory, const std::string& pattern) {
        return std::make_unique<TDayFile>(directory + pattern, fDefaultExtension, directory);
    };
    fDataLog = make(fGroup.LogPath, fGroup.LogOutputFile);
    fDecoderQualityLog = make(fDecoderQuality.Path, fDecoderQuality.Name);
    fRtuQualityLog = make(fRtuQuality.Path, fRtuQuality.Name);
}

bool TLOGServer::Connect(std::string_view, std::string& error) {
    TakeStationLists();
    error.clear();
    fLogConnected = true;
    return true;
}

bool TLOGServer::Disconnect() {
    // The data log is opened only by measurement writes, which this program makes
    // none of; there is nothing to close otherwise.
    fDataLogOpen = false;
    return true;
}

} // namespace nb
