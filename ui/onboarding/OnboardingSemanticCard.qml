// The first-run card's "Search by meaning" choice. It writes only the
// card's own onboarding_search_by_meaning; "Start indexing" applies it.
import QtQuick
import MarlPdf.Ui

OnboardingSwitchRow {
    title: "Search by meaning"
    note: "Find pages by topic, not just exact words. Downloads 45\u2013259 MB of models on first use; you can change this later in Settings."
    checked: AppWindowApi.onboarding_search_by_meaning
    onToggled: on => AppWindowApi.onboarding_search_by_meaning = on
}
