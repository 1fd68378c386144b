// TScreen: the root modal layer; invalidations stop here.
#include "screen.h"

#include "debug.h"

TWindow* TScreen::Create() { return new TScreen; }

TScreen::TScreen() { SetFlags(kWindowStopInvalidate); }

bool TScreen::IsKindOf(TWindowClassId id) const { return id == ClassId() || TModalWindow::IsKindOf(id); }

void TScreen::Draw() { ASSERT(!GetParent()); }
