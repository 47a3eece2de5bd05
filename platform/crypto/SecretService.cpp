#include "platform/crypto/SecretService.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QMap>
#include <algorithm>
#include <atomic>
#include <cstring>

#include <openssl/crypto.h>

#include "platform/core/PlatformError.h"
#include "platform/core/detail/SessionBus.h"
#include "platform/crypto/Random.h"

namespace plat::detail {
namespace {

// A keyring answers in milliseconds; a session without one must not wait long.
constexpr int kTimeoutMs = 500;

const QString kService = QStringLiteral("org.freedesktop.secrets");
const QString kServicePath = QStringLiteral("/org/freedesktop/secrets");
const QString kServiceInterface = QStringLiteral("org.freedesktop.Secret.Service");
const QString kItemInterface = QStringLiteral("org.freedesktop.Secret.Item");
const QString kCollectionInterface = QStringLiteral("org.freedesktop.Secret.Collection");
const QString kDefaultCollection = QStringLiteral("/org/freedesktop/secrets/aliases/default");

using Attributes = QMap<QString, QString>;

Attributes KeyAttributes()
{
    return {{QStringLiteral("application"), QStringLiteral("VeltraIM")},
            {QStringLiteral("type"), QStringLiteral("user-key")}};
}

// The Secret structure (oayays): session, parameters, value, content type.
struct Secret {
    QDBusObjectPath session;
    QByteArray parameters;
    QByteArray value;
    QString contentType;
};

QDBusArgument& operator<<(QDBusArgument& out, const Secret& secret)
{
    out.beginStructure();
    out << secret.session << secret.parameters << secret.value << secret.contentType;
    out.endStructure();
    return out;
}

const QDBusArgument& operator>>(const QDBusArgument& in, Secret& secret)
{
    in.beginStructure();
    in >> secret.session >> secret.parameters >> secret.value >> secret.contentType;
    in.endStructure();
    return in;
}

}  // namespace
}  // namespace plat::detail

Q_DECLARE_METATYPE(plat::detail::Secret)

namespace plat::detail {
namespace {

class Client {
public:
    explicit Client(QDBusConnection bus) : m_bus(std::move(bus)) {}

    // A plain session: the secret crosses the private bus of this user as it is.
    bool OpenSession()
    {
        const QDBusMessage reply = Call(kServicePath, kServiceInterface, QStringLiteral("OpenSession"),
                                        {QStringLiteral("plain"), QVariant::fromValue(QDBusVariant(QString()))});
        if (!IsReply(reply, 2)) return false;
        m_session = qvariant_cast<QDBusObjectPath>(reply.arguments().at(1));
        return !m_session.path().isEmpty();
    }

    // The unlocked items that hold our key, in a fixed order, and whether locked ones exist.
    std::optional<QList<QDBusObjectPath>> SearchItems(bool& anyLocked)
    {
        const QDBusMessage reply = Call(kServicePath, kServiceInterface, QStringLiteral("SearchItems"),
                                        {QVariant::fromValue(KeyAttributes())});
        if (!IsReply(reply, 2)) return std::nullopt;
        auto unlocked = qdbus_cast<QList<QDBusObjectPath>>(reply.arguments().at(0));
        anyLocked = !qdbus_cast<QList<QDBusObjectPath>>(reply.arguments().at(1)).isEmpty();
        std::sort(unlocked.begin(), unlocked.end(),
                  [](const QDBusObjectPath& a, const QDBusObjectPath& b) { return a.path() < b.path(); });
        return unlocked;
    }

    std::optional<UserKey> GetSecret(const QDBusObjectPath& item)
    {
        const QDBusMessage reply =
            Call(item.path(), kItemInterface, QStringLiteral("GetSecret"), {QVariant::fromValue(m_session)});
        if (!IsReply(reply, 1)) return std::nullopt;
        Secret secret = qdbus_cast<Secret>(reply.arguments().at(0));
        std::optional<UserKey> key;
        if (secret.value.size() == static_cast<qsizetype>(sizeof(UserKey))) {
            key.emplace();
            std::memcpy(key->data(), secret.value.constData(), key->size());
        }
        OPENSSL_cleanse(secret.value.data(), static_cast<std::size_t>(secret.value.size()));
        return key;
    }

    // A new item in the default collection; false when the service refuses or
    // wants to ask the user first (a locked collection).
    bool CreateItem()
    {
        Bytes random = RandomBytes(sizeof(UserKey));
        Secret secret{m_session,
                      {},
                      QByteArray(reinterpret_cast<const char*>(random.data()), static_cast<qsizetype>(random.size())),
                      QStringLiteral("application/octet-stream")};
        OPENSSL_cleanse(random.data(), random.size());
        const QVariantMap properties{
            {QStringLiteral("org.freedesktop.Secret.Item.Label"), QStringLiteral("VeltraIM user key")},
            {QStringLiteral("org.freedesktop.Secret.Item.Attributes"), QVariant::fromValue(KeyAttributes())},
        };
        const QDBusMessage reply = Call(kDefaultCollection, kCollectionInterface, QStringLiteral("CreateItem"),
                                        {properties, QVariant::fromValue(secret), false});
        OPENSSL_cleanse(secret.value.data(), static_cast<std::size_t>(secret.value.size()));
        return IsReply(reply, 2) &&
               qvariant_cast<QDBusObjectPath>(reply.arguments().at(1)).path() == QStringLiteral("/");
    }

    void CloseSession()
    {
        if (m_session.path().isEmpty()) return;
        Call(m_session.path(), QStringLiteral("org.freedesktop.Secret.Session"), QStringLiteral("Close"), {});
    }

private:
    QDBusMessage Call(const QString& path, const QString& interface, const QString& method,
                      const QVariantList& arguments)
    {
        QDBusMessage call = QDBusMessage::createMethodCall(kService, path, interface, method);
        call.setArguments(arguments);
        call.setAutoStartService(false);  // a keyring that is not running is not one that answers
        return m_bus.call(call, QDBus::Block, kTimeoutMs);
    }

    static bool IsReply(const QDBusMessage& reply, int arguments)
    {
        return reply.type() == QDBusMessage::ReplyMessage && reply.arguments().size() >= arguments;
    }

    QDBusConnection m_bus;
    QDBusObjectPath m_session;
};

std::optional<UserKey> Ask(Client& client, bool create)
{
    if (!client.OpenSession()) return std::nullopt;
    // Twice at most: look, create when there is nothing, look again, so that
    // racing creators settle on the first item of the one order.
    for (int pass = 0; pass < 2; ++pass) {
        bool anyLocked = false;
        const std::optional<QList<QDBusObjectPath>> items = client.SearchItems(anyLocked);
        if (!items) return {};
        if (!items->isEmpty()) {
            return client.GetSecret(items->constFirst());
        }
        // Unlocking would ask the user for a password; a locked keyring counts as none.
        if (anyLocked) return {};
        if (!create) return {};
        if (pass == 0 && !client.CreateItem()) return {};
    }
    return {};
}

}  // namespace

std::optional<UserKey> SecretServiceUserKey(bool create)
{
    // QtDBus needs the application object for its connection thread.
    if (!QCoreApplication::instance()) return {};
    const QString address = QString::fromStdString(detail::SessionBusAddress());
    if (address.isEmpty()) return {};
    qDBusRegisterMetaType<Secret>();
    qDBusRegisterMetaType<Attributes>();

    static std::atomic<int> serial{0};
    const QString name = QStringLiteral("veltra-secret-service-%1").arg(++serial);
    std::optional<UserKey> result;
    {
        QDBusConnection bus = QDBusConnection::connectToBus(address, name);
        if (bus.isConnected()) {
            Client client(bus);
            try {
                result = Ask(client, create);
            } catch (const PlatformError&) {
                // No random bytes for a new secret: the key file fails the same way and says so.
            }
            client.CloseSession();
        }
    }
    QDBusConnection::disconnectFromBus(name);
    return result;
}

}  // namespace plat::detail
