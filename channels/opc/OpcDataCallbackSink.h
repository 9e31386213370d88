#pragma once

#include "channels/SinkCalls.h"
#include "channels/opc/OpcGroup.h"

#include <QString>

// A client's data-callback sink on D-Bus: the object it gave to the group's
// connection point, called at com.orvane.NBSetup.IOPCDataCallback through the
// sink calls, so that the update pass never waits for the client.

namespace nb {

class TOpcDataCallbackSink : public IOPCDataCallback {
public:
    TOpcDataCallbackSink(TSinkCalls& calls, QString client, QString path, std::string groupName);

    void OnDataChange(std::uint32_t transactionId, std::uint32_t clientGroup, HRESULT masterQuality,
                      HRESULT masterError, const std::vector<TOpcItemState>& items) override;
    void OnReadComplete(std::uint32_t transactionId, std::uint32_t clientGroup,
                        HRESULT masterQuality, HRESULT masterError,
                        const std::vector<TOpcItemState>& items) override;
    void OnWriteComplete(std::uint32_t transactionId, std::uint32_t clientGroup,
                         HRESULT masterError, const std::vector<std::uint32_t>& clientHandles,
                         const std::vector<HRESULT>& errors) override;

private:
    void Post(const char* member, const QVariantList& arguments);
    void PostStates(const char* member, std::uint32_t transactionId, std::uint32_t clientGroup,
                    HRESULT masterQuality, HRESULT masterError,
                    const std::vector<TOpcItemState>& items);

    TSinkCalls& fCalls;
    QString fClient;
    QString fPath;
    std::string fErrorLine;
};

} // namespace nb
