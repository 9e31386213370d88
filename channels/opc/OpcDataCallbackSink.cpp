/*
 * Forwards a group's data-callback events to one client object on D-Bus, as method calls posted
 * through the shared TSinkCalls with the client's bus name and object path fixed at construction.
 * PostStates turns the item states into five parallel lists, so that entry i of each list belongs
 * to the same item. OnDataChange and OnReadComplete both go through PostStates, while
 * OnWriteComplete sends its handles and errors as two lists. Post hands TSinkCalls a lambda that
 * builds the message, together with the error line naming the group.
 */
#include "channels/opc/OpcDataCallbackSink.h"

#include "channels/opc/OpcCallArguments.h"

#include <QDBusMessage>

namespace nb {

using namespace opcwire;

// The group name is fixed into the error line here, so a later rename of the group does not change
// what a failed call reports.
TOpcDataCallbackSink::TOpcDataCallbackSink(TSinkCalls& calls, QString client, QString path,
                                           std::string groupName)
    : fCalls(calls), fClient(std::move(client)), fPath(std::move(path)),
      fErrorLine("OPC Error - client not responding to the data callbacks of group \"" + groupName +
                 "\"") {}

void TOpcDataCallbackSink::Post(const char* member, const QVariantList& arguments) {
    fCalls.Post(fClient, fPath, member, fErrorLine, [&] {
        QDBusMessage call = QDBusMessage::createMethodCall(
            fClient, fPath, QStringLiteral("com.orvane.NBSetup.IOPCDataCallback"),
            QString::fromLatin1(member));
        call.setArguments(arguments);
        return call;
    });
}

// Each item fills one entry of every list, so the client pairs values, qualities, stamps and
// errors by index; an empty items vector sends five empty lists.
void TOpcDataCallbackSink::PostStates(const char* member, std::uint32_t transactionId,
                                      std::uint32_t clientGroup, HRESULT masterQuality,
                                      HRESULT masterError,
                                      const std::vector<TOpcItemState>& items) {
    QList<uint> clients;
    QList<TWireValue> values;
    QList<quint16> qualities;
    QList<qulonglong> stamps;
    QList<qint32> errors;
    for (const TOpcItemState& item : items) {
        clients.push_back(item.ClientHandle);
        values.push_back(ToWireValue(item.Value));
        qualities.push_back(item.Quality);
        stamps.push_back(item.TimeStamp);
        errors.push_back(item.Error);
    }
    // Argument order on the wire: transaction id, client group, master quality, master error, then
    // handles, values, qualities, stamps and errors.
    Post(member, {transactionId, clientGroup, masterQuality, masterError, Wire(clients),
                  Wire(values), Wire(qualities), Wire(stamps), Wire(errors)});
}

void TOpcDataCallbackSink::OnDataChange(std::uint32_t transactionId, std::uint32_t clientGroup,
                                        HRESULT masterQuality, HRESULT masterError,
                                        const std::vector<TOpcItemState>& items) {
    PostStates("OnDataChange", transactionId, clientGroup, masterQuality, masterError, items);
}

void TOpcDataCallbackSink::OnReadComplete(std::uint32_t transactionId, std::uint32_t clientGroup,
                                          HRESULT masterQuality, HRESULT masterError,
                                          const std::vector<TOpcItemState>& items) {
    PostStates("OnReadComplete", transactionId, clientGroup, masterQuality, masterError, items);
}

void TOpcDataCallbackSink::OnWriteComplete(std::uint32_t transactionId, std::uint32_t clientGroup,
                                           HRESULT masterError,
                                           const std::vector<std::uint32_t>& clientHandles,
                                           const std::vector<HRESULT>& errors) {
    // A write completion has no master quality and no values, only the client handles and one
    // error per handle.
    Post("OnWriteComplete",
         {transactionId, clientGroup, masterError,
          Wire(QList<uint>(clientHandles.begin(), clientHandles.end())), Errors(errors)});
}

} // namespace nb
