#pragma once
// Routes opaque messages by channel name to at most one handler per channel.
// Messages are delivered on the next turn of the receiving thread's event loop,
// never inside the sender's call stack, as between two real processes.
//
// Two messengers joined with `join` are the two ends of one connection (the
// host's and the application's): a message sent on one end reaches the
// handlers of the other, so both sides may serve the same channel name, each
// for the methods the other calls. A messenger without a peer delivers to its
// own handlers.
#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QPointer>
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

    // Makes `a` and `b` the two ends of one connection.
    static void join(BinaryMessenger* a, BinaryMessenger* b);

private:
    QHash<QString, Handler> _handlers;
    QPointer<BinaryMessenger> _peer;
};

}  // namespace channel
