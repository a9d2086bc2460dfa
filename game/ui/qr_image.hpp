#pragma once
// A QR code drawn in its box: the symbol of `text` (game/online/qr_code.hpp) with its quiet
// zone of four light modules, dark modules in the graphic's colour on white, as large as the
// box's shorter side allows. Nothing is drawn while there is no text or it does not encode.
#include <string>

#include "engine/ui/graphic.hpp"
#include "game/online/qr_code.hpp"

namespace engine {
class Registry;
}

namespace game {

class QrImage : public engine::Graphic {
    FLINCH_COMPONENT(QrImage, engine::Graphic)
  public:
    std::string text;

    void SetText(std::string value);
    const online::QrCode& Code() const { return code; }

    void Awake() override { Rebuild(); }
    void DrawGraphic(engine::DrawContext& ctx) override;

  private:
    void Rebuild();

    online::QrCode code;
    // Runs of dark modules, row by row: x, y, length (in modules).
    struct Run {
        int x, y, length;
    };
    std::vector<Run> runs;
};

void RegisterQrImage(engine::Registry& registry);

} // namespace game
