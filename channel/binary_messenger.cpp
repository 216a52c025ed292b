#include "channel/binary_messenger.h"

#include <QMetaObject>
#include <QPointer>
#include <atomic>
#include <memory>

namespace channel {

BinaryMessenger::BinaryMessenger(QObject* parent) : QObject(parent) {}

void BinaryMessenger::setMessageHandler(const QString& channel, Handler handler) {
    if (handler)
        _handlers.insert(channel, std::move(handler));
    else
        _handlers.remove(channel);
}

bool BinaryMessenger::hasHandler(const QString& channel) const { return _handlers.contains(channel); }

namespace {

// Makes sure a reply callback runs exactly once: later answers are ignored, and
// a reply object dropped without answering answers empty.
class OnceReply {
public:
    explicit OnceReply(BinaryMessenger::Reply reply) : _reply(std::move(reply)) {}
    ~OnceReply() { answer({}); }
    void answer(const QByteArray& bytes) {
        if (!_answered.exchange(true) && _reply) _reply(bytes);
    }

private:
    BinaryMessenger::Reply _reply;
    std::atomic<bool> _answered{false};
};

}  // namespace

void BinaryMessenger::join(BinaryMessenger* a, BinaryMessenger* b) {
    a->_peer = b;
    b->_peer = a;
}

void BinaryMessenger::send(const QString& channel, const QByteArray& message, Reply onReply) {
    auto once = std::make_shared<OnceReply>(std::move(onReply));
    // The receiving end: the peer when joined (a peer that is gone answers nothing).
    BinaryMessenger* receiver = _peer ? _peer.data() : this;
    QPointer<BinaryMessenger> self(receiver);
    QMetaObject::invokeMethod(
        receiver,
        [self, channel, message, once]() mutable {
            if (!self) return;
            const auto it = self->_handlers.constFind(channel);
            if (it == self->_handlers.constEnd()) {
                once->answer({});
                return;
            }
            Handler handler = it.value();  // a copy: the handler may replace itself
            handler(message, [once](const QByteArray& reply) { once->answer(reply); });
        },
        Qt::QueuedConnection);
}

}  // namespace channel
