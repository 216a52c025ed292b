#pragma once
// One turn of a tab's assistant conversation.
#include <QString>

namespace vellumor {

struct AiMessage {
    bool fromUser = false;  // the user's question; false for an answer
    QString text;
    bool operator==(const AiMessage&) const = default;
};

}  // namespace vellumor
