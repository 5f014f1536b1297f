// The dock's tips: seventeen sentences that teach the application, in a
// fixed order, nine of them with the key of an action a click on the tip
// runs ("none" for the others).
#pragma once

#include <QString>
#include <vector>

#include "ui/api/row_models.h"

namespace marlpdf::ui {

// The tips in their order. Only the "scope" tip (the fourth) names the
// modifier of the quick-lookup shortcut, `modifier` ("Ctrl" on this system);
// every other text is fixed. Pure; any thread.
std::vector<Tip> build_tips(const QString& modifier);

}  // namespace marlpdf::ui
