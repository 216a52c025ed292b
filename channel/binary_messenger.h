#pragma once
// Routes opaque messages by channel name to at most one handler per channel.
// Messages are delivered on the next turn of the receiving thread's event loop,
// never inside the sender's call stack, as between two real processes.
#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>
#include <functional>

namespace channel {

class BinaryMessenger : public QObject {
    Q_OBJECT
public:
    // Answers one message; an empty reply means "nobody handled it".
    using Reply = std::function<void(const QByteArray& reply)>;
    using Handler = std::function<void(const QByteArray& message, Reply reply)>;

    explicit BinaryMessenger(QObject* parent = nullptr);

    // Installs `handler` for `channel`, replacing any previous one; an empty
    // handler removes it.
    void setMessageHandler(const QString& channel, Handler handler);
    bool hasHandler(const QString& channel) const;

    // Sends `message`; `onReply` runs exactly once, with an empty reply when no
    // handler is registered or the handler dropped its reply object.
    void send(const QString& channel, const QByteArray& message, Reply onReply);

private:
    QHash<QString, Handler> _handlers;
};

}  // namespace channel
