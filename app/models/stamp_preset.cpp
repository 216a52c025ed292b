/*
 * Keeps the stamp presets in one function-local static list built on first use, and finds a preset
 * by walking that list in order.
 */
#include "models/stamp_preset.h"

namespace vellumor {

const QList<StampPreset>& StampPreset::all() {
    using G = StampGlyph;
    // Built once, on the first call, and kept for the rest of the program, so the references from
    // all and the pointers from byLabel stay valid. Each entry fills label, red, green, blue, icon
    // and glyph in member order.
    static const QList<StampPreset> presets = {
        {"APPROVED", 46, 125, 50, "check_circle", G::check},
        {"REJECTED", 198, 40, 40, "cancel", G::cross},
        {"DRAFT", 21, 101, 192, "description", G::doc},
        {"CONFIDENTIAL", 183, 28, 28, "lock", G::lock},
        {"REVIEWED", 2, 119, 189, "visibility", G::eye},
        {"FINAL", 27, 94, 32, "flag", G::flag},
        {"VOID", 211, 47, 47, "block", G::ban},
        {"FOR PUBLIC RELEASE", 46, 125, 50, "outbox", G::inbox},
        {"NOT APPROVED", 198, 40, 40, "highlight_off", G::cross},
        {"COMPLETED", 46, 125, 50, "star", G::star},
        {"RECEIVED", 21, 101, 192, "schedule", G::clock},
        {"SIGNED", 2, 119, 189, "edit", G::pen},
        {"ORIGINAL", 78, 52, 46, "verified", G::badge},
    };
    return presets;
}

const StampPreset* StampPreset::byLabel(const QString& label) {
    // Linear search in display order. QString's == compares case-sensitively, so "approved" finds
    // nothing.
    for (const StampPreset& preset : all())
        if (preset.label == label) return &preset;
    // A non-null result points into the static list and must not be freed.
    return nullptr;
}

}  // namespace vellumor
