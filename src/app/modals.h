#pragma once
// The modal windows: each drawn over the main window in a top layer of its own, one at a time.
// A new window is its feature's folder plus one line here (its Overlay value, its LauncherApp
// member, its feature type); the Overlay enum, the members, the click type, the draw and the
// dispatch all come from this list. A feature in it offers ClickType, LAYER, window_rect(screen),
// open(install), draw(frame, sink) and perform(click, desktop, install), false when it closes.
#include "calendar/calendar_feature.h"
#include "codes/codes_feature.h"

#define LAUNCHER_MODALS(X)                                                                                   \
    X(Calendar, calendar, CalendarFeature)                                                                   \
    X(Codes, codes, CodesFeature)
