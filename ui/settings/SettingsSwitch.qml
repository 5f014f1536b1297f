// The settings page's on/off switch: the shared switch, which only shows
// `checked` and asks for the opposite through `toggled`; the host decides
// whether `checked` changes.
import MarlPdf.Ui

ToggleSwitch {
}
