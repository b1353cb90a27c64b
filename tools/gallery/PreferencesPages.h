#pragma once

#include <QImage>
#include <QString>

#include <utility>
#include <vector>

// The preferences window's panes in their main states, each at 1x and 2x, drawn with
// throw-away settings, keyring and models so that nothing of the user's is read or changed.
std::vector<std::pair<QString, QImage>> preferencesGalleryPages();
