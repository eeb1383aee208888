// SCAFFOLD (replaced by the keyboard picture's implementation)
#pragma once
#include "skin/skin.h"
namespace z472::pages {
class KeyboardPicture {
public:
    SkinPtr skin;
};
}  // namespace z472::pages
