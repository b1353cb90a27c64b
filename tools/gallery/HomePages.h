#pragma once

#include <QImage>
#include <QString>

#include <functional>

namespace wendle::gallery {

// Opens the home window in each state it has and hands each picture, at 1x and 2x, to write.
void renderHomePages(const std::function<void(const QString &name, const QImage &image)> &write);

} // namespace wendle::gallery
