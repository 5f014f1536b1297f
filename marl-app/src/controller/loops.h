#pragma once

// The controller's long loops: they read the indexer's events and the
// search triggers on threads of their own (Controller::loops), until the
// controller's drop closes their channels.

namespace marlpdf::controller {

struct Controller;

// Starts the loops on `controller` (UI thread, once, from start_controller).
void start_controller_loops(Controller& controller);

}  // namespace marlpdf::controller
