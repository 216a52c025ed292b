#pragma once
// What an armed placement holds and what a placing operation receives.
#include <QByteArray>
#include <QPointF>
#include <QSizeF>
#include <QString>
#include <algorithm>
#include <memory>
#include <optional>

#include "models/placement_mode.h"
#include "models/stamp_preset.h"

namespace vellumor {

struct SigningCertificate;  // a signing certificate; null = sign without one

// The signature to place: what the signature dialog returns.
struct SignatureRequest {
    QByteArray png;  // ink on a transparent background
    std::shared_ptr<const SigningCertificate> certificate;  // null = none
    QString reason;  // trimmed; empty without a certificate

    bool hasCertificate() const { return certificate != nullptr; }
};

// The armed state at the moment of the click; later changes to the tab's
// placement do not reach an operation that already started.
struct PendingPlacement {
    PlacementMode mode = PlacementMode::none;
    std::optional<StampPreset> stamp;
    std::optional<SignatureRequest> signature;
    double widthRatio = 0.4;
    double rotation = -8.0;  // degrees, clockwise on screen
};

// Where a placed item goes on its page: its centre as fractions of the page
// as shown (from the top-left corner), its width as a fraction of the page
// width, its rotation in degrees clockwise as seen on the page.
struct PlacementRatio {
    double x = 0.5;
    double y = 0.5;
    double width = 0.4;
    double rotation = 0.0;
};

// The centre of an item placed at `shown` on a page of `shownSize` points, as
// fractions of the page; kept 5 % away from every edge. The page centre when
// the size is unknown.
inline QPointF placementRatioFor(QSizeF shownSize, QPointF shown) {
    if (!(shownSize.width() > 0) || !(shownSize.height() > 0)) return {0.5, 0.5};
    return {std::clamp(shown.x() / shownSize.width(), 0.05, 0.95),
            std::clamp(shown.y() / shownSize.height(), 0.05, 0.95)};
}

}  // namespace vellumor
