#pragma once

#include "db/DayFile.h"
#include "db/GenServer.h"

#include <memory>

namespace nb {

// Where a quality log goes: its directory and its file-name pattern.
struct TQualityLog {
    std::string Path;
    std::string Name;
};

// The data server that writes to dated text files. An SQL back end makes one as
// its standby log when it connects; NBSetup itself writes no measurements, so the
// files are named but never opened here.
class TLOGServer : public TGenServer {
public:
    // The quality logs come from the decoder's and the RTU server's settings as the
    // program holds them (empty when it holds none).
    explicit TLOGServer(TDataStoreGroupSetup group, TQualityLog decoderQuality = {},
                        TQualityLog rtuQuality = {});
    ~TLOGServer() override;

    bool IsConnected() const override { return fLogConnected; }
    // The file-name patterns: the data log from the group's LogPath and
    // LogOutputFile, the quality logs from theirs.
    void Init() override;
    // Never fails.
    bool Connect(std::string_view appName, std::string& error) override;
    bool Disconnect() override;

    const TDayFile* DataLog() const { return fDataLog.get(); }
    const TDayFile* DecoderQualityLog() const { return fDecoderQualityLog.get(); }
    const TDayFile* RtuQualityLog() const { return fRtuQualityLog.get(); }
    const std::string& DefaultExtension() const { return fDefaultExtension; }

private:
    TQualityLog fDecoderQuality;
    TQualityLog fRtuQuality;
    std::unique_ptr<TDayFile> fDataLog;
    std::unique_ptr<TDayFile> fDecoderQualityLog;
    std::unique_ptr<TDayFile> fRtuQualityLog;
    bool fDataLogOpen = false;
    bool fLogConnected = false;
    std::string fDefaultExtension;
};

} // namespace nb
