// A screen transition: the picture of the screen a form leaves and the picture of the
// form it brings, moved or blended with an ease-out curve. Opening runs forwards,
// closing backwards (from the closing form back to what lies beneath), and either can
// be reversed half-way.
#pragma once

#include "skin/draw/render_surface.h"

#include <memory>
#include <string_view>

namespace threadly {

class Form;

class ScreenTransition {
public:
    enum class Kind { SlideLeft, SlideRight, SlideUp, SlideDown, Fade };

    // Null for an unknown or empty kind. `from` is the picture left behind (copied);
    // the form's picture is taken from the form while it is shown.
    static std::unique_ptr<ScreenTransition> create(std::u16string_view kind, double seconds, Form& form,
                                                     const RenderSurface& from, bool backwards);
    ScreenTransition(Kind kind, double seconds, Form& form, const RenderSurface& from, bool backwards);

    // True when it has finished.
    bool advance(double dt);
    void draw(RenderSurface& target);
    void reverse() { backwards_ = !backwards_; }

    bool backwards() const { return backwards_; }
    Form* form() const { return form_; }
    // How far the form has come in, 0 to 1, after the curve.
    double position() const;

private:
    void take_form_picture(Size size);

    Kind kind_;
    double duration_;
    double elapsed_;  // 0 shows what is left, duration_ the form
    bool backwards_;
    Form* form_;
    RenderSurface from_;
    RenderSurface picture_;
};

// Darkens every pixel to level/16 of its brightness (level 16 keeps it).
void darken(Bitmap& bitmap, int level);

}  // namespace threadly
