// The on/off switch of the first-run card: the shared switch, which only
// shows `checked` and asks for the opposite through `toggled`; the owner
// writes `checked`.
import MarlPdf.Ui

ToggleSwitch {
}
