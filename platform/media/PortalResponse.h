#pragma once
// Internal to platform/media: the receiver of the desktop portal's Response
// signal (QtDBus delivers signals to slots only).
#include <QObject>
#include <QString>
#include <QVariantMap>

class QEventLoop;

namespace plat::media::detail {

class PortalResponse : public QObject {
    Q_OBJECT
public:
    explicit PortalResponse(QEventLoop* loop);

    bool answered = false;
    uint code = 2;  // the portal's "ended otherwise" until it answers
    QString uri;

public Q_SLOTS:
    void OnResponse(uint responseCode, const QVariantMap& results);

private:
    QEventLoop* m_loop;
};

}  // namespace plat::media::detail
