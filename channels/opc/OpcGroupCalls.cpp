/*
 * Turns D-Bus calls on a group object into calls of its TOPCGroup and answers each with a single
 * reply whose first field is the HRESULT. GroupCall chooses a branch by the method key that the
 * method table builds from the group's introspection XML. It then decodes the QVariant arguments
 * by position into the group's plain C++ types and encodes the results back into wire lists. Quota
 * checks run before any call that adds items, groups or enumerators, and new objects (clones,
 * enumerators) are registered with the adaptor so that each gets its own path. The keep-alive,
 * max-age, VQT and item-deadband methods are answered with E_FAIL and empty outputs of the listed
 * types.
 */
#include "channels/BusObjects.h"
#include "channels/opc/OpcAdaptor.h"
#include "channels/opc/OpcCallArguments.h"
#include "channels/opc/OpcDataCallbackSink.h"
#include "channels/opc/OpcInterfaces.h"

// A group's methods on D-Bus. Optional arguments (SetState's pointers, AddGroup's
// time bias and deadband) travel as arrays of none or one element.

namespace nb {

using namespace opcwire;

namespace {

// The first element of an optional argument, or null.
template <class T> const T* Optional(const std::vector<T>& values) {
    // The pointer is into the vector, so it stays valid only while the caller keeps that vector
    // alive. SetState's locals outlive the group call.
    return values.empty() ? nullptr : &values.front();
}

} // namespace

// Every branch sends exactly one reply or error, including the early returns. A branch that
// replies twice, or not at all, would leave the client's call unanswered or mismatched.
void TOpcAdaptor::GroupCall(TGroupObject& object, const TOpcMethod& method,
                            const QDBusMessage& message) {
    TOPCGroup& group = *object.Group;
    const QString& key = method.Key;
    // QList::value gives a default QVariant for a missing position, so a short argument list
    // decodes to empty values instead of reading past the end.
    const QVariantList a = message.arguments();
    auto is = [&](const char* name) { return key == QLatin1String(name); };
    std::vector<HRESULT> errors;
    auto itemDefs = [&](int i) {
        std::vector<TOpcItemDef> defs;
        for (const TWireItemDef& def : qdbus_cast<QList<TWireItemDef>>(a.value(i)))
            defs.push_back(FromWire(def));
        return defs;
    };
    // A call whose values do not fit their VARTYPEs is refused as a whole.
    auto values = [&](int i, std::vector<TVariant>& out) {
        // On failure the lambda has already replied, so its caller must not reply again. The
        // errors list is empty because no item was touched.
        if (Variants(a.value(i), out))
            return true;
        Reply(message, {E_INVALIDARG, Errors({})});
        return false;
    };

    if (is("IOPCItemMgt.AddItems")) {
        const std::vector<TOpcItemDef> defs = itemDefs(0);
        std::vector<TOpcItemResult> results;
        // Items past the client's bound are refused all together: none is added.
        const HRESULT hr = fQuota.Admit(object.Client.toStdString(), THolding::Items, defs.size())
                               ? group.AddItems(defs, results, errors)
                               : E_OUTOFMEMORY;
        // Done whether AddItems ran or the quota refused it, so object.Items follows the group's
        // actual item count. For example, a refusal leaves it unchanged.
        object.Items.Resize(group.ItemCount());
        Reply(message, {hr, ToWireList(results), Errors(errors)});
    } else if (is("IOPCItemMgt.ValidateItems")) {
        std::vector<TOpcItemResult> results;
        const HRESULT hr = group.ValidateItems(itemDefs(0), results, errors);
        Reply(message, {hr, ToWireList(results), Errors(errors)});
    } else if (is("IOPCItemMgt.RemoveItems")) {
        const HRESULT hr = group.RemoveItems(UInts(a.value(0)), errors);
        // Kept in step with the count after removals, as after AddItems.
        object.Items.Resize(group.ItemCount());
        Reply(message, {hr, Errors(errors)});
    } else if (is("IOPCItemMgt.SetActiveState")) {
        const HRESULT hr = group.SetActiveState(UInts(a.value(0)), a.value(1).toBool(), errors);
        Reply(message, {hr, Errors(errors)});
    } else if (is("IOPCItemMgt.SetClientHandles")) {
        const HRESULT hr = group.SetClientHandles(UInts(a.value(0)), UInts(a.value(1)), errors);
        Reply(message, {hr, Errors(errors)});
    } else if (is("IOPCItemMgt.SetDatatypes")) {
        const HRESULT hr =
            group.SetDatatypes(UInts(a.value(0)), Values<std::uint16_t>(a.value(1)), errors);
        Reply(message, {hr, Errors(errors)});
    } else if (is("IOPCItemMgt.CreateEnumerator")) {
        auto list = std::make_shared<TAttributeList>();
        // When the enumerator quota refuses, the group is not asked, and the reply carries
        // E_OUTOFMEMORY with no object.
        const HRESULT hr = AdmitEnumerator(object.Client, false)
                               ? group.CreateEnumerator(list->Items)
                               : E_OUTOFMEMORY;
        // Only S_OK registers an enumerator. S_FALSE (a group without items) and failures reply
        // with no object, so no empty enumerator is left holding a path.
        const QString path =
            hr == S_OK ? AddEnumerator({object.Client,
                                        {},
                                        {},
                                        std::make_unique<TListEnumerator<TAttributeList>>(list),
                                        {}})
                       : QString();
        Reply(message, {hr, path.isEmpty() ? NoObject() : Path(path)});
    } else if (is("IOPCGroupStateMgt.GetState")) {
        const TOpcGroupState s = group.GetState();
        // The deadband is a float in the group but travels as a double (wire type d), hence the
        // widening.
        Reply(message,
              {S_OK, s.UpdateRate, s.Active, WireText(s.Name), s.TimeBias,
               static_cast<double>(s.PercentDeadband), s.LocaleId, s.ClientGroup, s.ServerGroup});
    } else if (is("IOPCGroupStateMgt.SetState")) {
        const auto rate = UInts(a.value(0));
        const auto activeGiven = Values<bool>(a.value(1));
        // An empty array means "not given", and the pointer passed below is null. The value false
        // here only matters when the array has an element.
        const bool active = !activeGiven.empty() && activeGiven.front();
        const auto bias = Values<std::int32_t>(a.value(2));
        const auto deadband = Values<double>(a.value(3));
        // Narrowed back to the group's float. Like active, it is passed only when the array is
        // non-empty.
        const float band = deadband.empty() ? 0.0f : static_cast<float>(deadband.front());
        const auto locale = UInts(a.value(4));
        const auto client = UInts(a.value(5));
        std::uint32_t revised = 0;
        // active and band are locals of this branch, so the pointers to them stay valid for the
        // whole synchronous call.
        const HRESULT hr = group.SetState(
            Optional(rate), revised, activeGiven.empty() ? nullptr : &active, Optional(bias),
            deadband.empty() ? nullptr : &band, Optional(locale), Optional(client));
        Reply(message, {hr, revised});
    } else if (is("IOPCGroupStateMgt.SetName")) {
        Reply(message, {group.SetName(StoreText(a.value(0).toString()))});
    } else if (is("IOPCGroupStateMgt.CloneGroup")) {
        // InterfaceNamed maps an empty riid to IUnknown and strips the common prefix. For example,
        // the prefixed IOPCGroupStateMgt and the bare name both pass this check.
        const QString riid = InterfaceNamed(a.value(1).toString());
        if (riid != QLatin1String("IOPCGroupStateMgt") && riid != QLatin1String("IUnknown")) {
            Reply(message, {E_NOINTERFACE, NoObject()});
            return;
        }
        // The clone is one more group, with copies of all the items.
        const std::string client = object.Client.toStdString();
        // The clone counts as one more group and as ItemCount() more items. The group check runs
        // first, and the item check is only reached when it passes.
        if (!fQuota.Admit(client, THolding::Groups) ||
            !fQuota.Admit(client, THolding::Items, group.ItemCount())) {
            Reply(message, {E_OUTOFMEMORY, NoObject()});
            return;
        }
        std::unique_ptr<TOPCGroup> clone;
        // A clone is only adopted, and given a path, when CloneGroup produced one. Otherwise the
        // reply carries the HRESULT with no object.
        const HRESULT hr = group.CloneGroup(StoreText(a.value(0).toString()), clone);
        Reply(message,
              {hr, clone ? Path(AdoptGroup(object.Client, std::move(clone))) : NoObject()});
    } else if (is("IOPCGroupStateMgt2.SetKeepAlive") || is("IOPCGroupStateMgt2.GetKeepAlive")) {
        // The zero fills the revised or current keep-alive time that both listed signatures
        // expect.
        Reply(message, {E_FAIL, 0u});
    } else if (is("IOPCPublicGroupStateMgt.GetState")) {
        Reply(message, {S_OK, group.IsPublic()});
    } else if (is("IOPCPublicGroupStateMgt.MoveToPublic")) {
        Reply(message, {group.MoveToPublic()});
    } else if (is("IOPCSyncIO.Read")) {
        std::vector<TOpcItemState> states;
        const HRESULT hr = group.Read(a.value(0).toUInt(), UInts(a.value(1)), states, errors);
        Reply(message, {hr, ToWireList(states), Errors(errors)});
    } else if (is("IOPCSyncIO.Write")) {
        std::vector<TVariant> written;
        if (values(1, written))
            Reply(message, {group.Write(UInts(a.value(0)), written, errors), Errors(errors)});
    } else if (is("IOPCSyncIO2.ReadMaxAge")) {
        // Empty lists of each listed out type keep the reply's signature the one the introspection
        // promises.
        Reply(message, {E_FAIL, Wire(QList<TWireValue>()), Wire(QList<quint16>()),
                        Wire(QList<qulonglong>()), Errors({})});
    } else if (is("IOPCSyncIO2.WriteVQT") || is("IOPCItemDeadbandMgt.SetItemDeadband") ||
               is("IOPCItemDeadbandMgt.ClearItemDeadband")) {
        Reply(message, {E_FAIL, Errors({})});
    } else if (is("IOPCItemDeadbandMgt.GetItemDeadband")) {
        Reply(message, {E_FAIL, Wire(QList<double>()), Errors({})});
    } else if (is("IOPCAsyncIO3.ReadMaxAge") || is("IOPCAsyncIO3.WriteVQT")) {
        Reply(message, {E_FAIL, 0u, Errors({})});
    } else if (is("IOPCAsyncIO3.RefreshMaxAge")) {
        Reply(message, {E_FAIL, 0u});
    } else if (is("IOPCAsyncIO2.Read")) {
        std::uint32_t cancelId = 0;
        const HRESULT hr =
            group.AsyncRead(UInts(a.value(0)), a.value(1).toUInt(), cancelId, errors);
        Reply(message, {hr, cancelId, Errors(errors)});
    } else if (is("IOPCAsyncIO2.Write")) {
        std::vector<TVariant> written;
        // Unlike the values lambda, this reply needs a cancel ID between the HRESULT and the
        // errors, so it is built here.
        if (!Variants(a.value(1), written)) {
            Reply(message, {E_INVALIDARG, 0u, Errors({})});
            return;
        }
        std::uint32_t cancelId = 0;
        const HRESULT hr =
            group.AsyncWrite(UInts(a.value(0)), written, a.value(2).toUInt(), cancelId, errors);
        Reply(message, {hr, cancelId, Errors(errors)});
    } else if (is("IOPCAsyncIO2.Refresh2")) {
        std::uint32_t cancelId = 0;
        const HRESULT hr = group.Refresh2(a.value(0).toUInt(), a.value(1).toUInt(), cancelId);
        Reply(message, {hr, cancelId});
    } else if (is("IOPCAsyncIO2.Cancel2")) {
        Reply(message, {group.Cancel2(a.value(0).toUInt())});
    } else if (is("IOPCAsyncIO2.SetEnable")) {
        Reply(message, {group.SetEnable(a.value(0).toBool())});
    } else if (is("IOPCAsyncIO2.GetEnable")) {
        bool enable = false;
        const HRESULT hr = group.GetEnable(enable);
        Reply(message, {hr, enable});
    } else if (is("IOPCDataCallbackConnectionPoint.Advise")) {
        // Several connections; the latest sink is the one called.
        const QString sink = qvariant_cast<QDBusObjectPath>(a.value(0)).path();
        // Replaces any earlier sink, so callbacks go only to the most recent Advise even while
        // older cookies remain.
        group.SetSink(
            std::make_shared<TOpcDataCallbackSink>(fCalls, object.Client, sink, group.Name()));
        // Cookies come from a per-object counter, so each Advise on this object gets a new one.
        // Unadvise must name one of them.
        const std::uint32_t cookie = object.NextCookie++;
        object.Cookies.insert(cookie);
        Reply(message, {S_OK, cookie});
    } else if (is("IOPCDataCallbackConnectionPoint.Unadvise")) {
        // Any connection that goes leaves the group without a sink.
        if (object.Cookies.erase(a.value(0).toUInt()) == 0) {
            Reply(message, {CONNECT_E_NOCONNECTION});
            return;
        }
        group.SetSink(nullptr);
        Reply(message, {S_OK});
    } else { // listed in the introspection but not served: a fault of ours, said so
        ReplyError(message, kDBusUnknownMethod, QStringLiteral("%1 is not served").arg(key));
    }
}

} // namespace nb
