#pragma once
// TextDrawing over the UI thread's Direct2D and DirectWrite text system.
#include <memory>

#include "app/win/ui/text_drawing.h"
#include "app/win/ui/text_system.h"

namespace grazeling::win::ui {

// Null for a null text system.
std::shared_ptr<TextDrawing> text_drawing(std::shared_ptr<UiText> text);

}  // namespace grazeling::win::ui
