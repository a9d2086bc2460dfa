#include "game/ui/qr_image.hpp"

#include <algorithm>

#include "engine/core/log.hpp"
#include "engine/core/object.hpp"
#include "engine/scene/registry.hpp"

namespace game {

namespace {
constexpr int QuietZone = 4; // light modules around the symbol, which readers need
} // namespace

void QrImage::SetText(std::string value) {
    if (value == text) {
        return;
    }
    text = std::move(value);
    Rebuild();
}

void QrImage::Rebuild() {
    runs.clear();
    if (text.empty()) {
        code = online::QrCode{};
        return;
    }
    if (!code.Encode(text)) {
        engine::Log("QrImage at '" + GetObject()->Path() + "': a text of " +
                    std::to_string(text.size()) + " bytes is longer than a QR code holds (" +
                    std::to_string(online::QrCode::MaxBytes) + "); nothing is shown");
        return;
    }
    const int n = code.Size();
    for (int y = 0; y < n; ++y) {
        for (int x = 0; x < n;) {
            if (!code.Dark(x, y)) {
                ++x;
                continue;
            }
            int end = x;
            while (end < n && code.Dark(end, y)) {
                ++end;
            }
            runs.push_back({x, y, end - x});
            x = end;
        }
    }
}

void QrImage::DrawGraphic(engine::DrawContext& ctx) {
    if (code.Size() == 0) {
        return;
    }
    const float side = std::min(ctx.size.x, ctx.size.y);
    const float module = side / static_cast<float>(code.Size() + 2 * QuietZone);
    const engine::Vec2 origin{(ctx.size.x - side) / 2, (ctx.size.y - side) / 2};
    const engine::Affine box = ctx.box;
    engine::DrawCmd& back = ctx.Emit(engine::DrawCmd::Kind::Shape);
    back.transform = box * engine::Affine::Translate(origin);
    back.size = {side, side};
    back.color = engine::Color{1, 1, 1, ctx.alpha};
    const engine::Color dark = DrawColor(ctx);
    // Each run reaches a fifth of a module into its neighbours to the right and below, so
    // that no seam of the background shows between rows where the renderer smooths the edges
    // (a reader samples the middle of each module, which stays as it is).
    const float overlap = module * 0.2f;
    for (const Run& r : runs) {
        engine::DrawCmd& cmd = ctx.Emit(engine::DrawCmd::Kind::Shape);
        const engine::Vec2 at{origin.x + static_cast<float>(r.x + QuietZone) * module,
                              origin.y + static_cast<float>(r.y + QuietZone) * module};
        cmd.transform = box * engine::Affine::Translate(at);
        cmd.size = {static_cast<float>(r.length) * module + overlap, module + overlap};
        cmd.color = dark;
    }
}

void RegisterQrImage(engine::Registry& registry) {
    registry.Register<QrImage>("QrImage")
        .Field("text", &QrImage::text)
        .Op("SetText", &QrImage::SetText);
}

} // namespace game
