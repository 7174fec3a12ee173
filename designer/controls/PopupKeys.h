#pragma once

#include <Qt>

#include "designer/controls/ColourPopupRules.h"

namespace brisquel::designer {

// What a key means to a picker's pop-up: a move of the highlight, the end of the choice
// (confirmed or cancelled), or nothing of the pop-up's own.
enum class PopupKeyAction { Move, Confirm, Cancel, Other };

struct PopupKeyPress {
    PopupKeyAction action = PopupKeyAction::Other;
    PopupKey move = PopupKey::Down;  // for Move
};

inline PopupKeyPress ClassifyPopupKey(int key) {
    switch (key) {
        case Qt::Key_Down:
            return {PopupKeyAction::Move, PopupKey::Down};
        case Qt::Key_Up:
            return {PopupKeyAction::Move, PopupKey::Up};
        case Qt::Key_Right:
            return {PopupKeyAction::Move, PopupKey::Right};
        case Qt::Key_Left:
            return {PopupKeyAction::Move, PopupKey::Left};
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Space:
            return {PopupKeyAction::Confirm};
        case Qt::Key_Escape:
            return {PopupKeyAction::Cancel};
        default:
            return {};
    }
}

}  // namespace brisquel::designer
