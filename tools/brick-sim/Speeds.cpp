/*
 * Both functions read kSpeeds, so a rate added to that table is accepted and appears in the German
 * list with no change here.
 */
#include "Speeds.h"

#include <QStringList>

#include <algorithm>
#include <iterator>

namespace brickSim {

bool isSpeed(long rate)
{
    return std::find(std::begin(kSpeeds), std::end(kSpeeds), rate) != std::end(kSpeeds);
}

QString speedChoices()
{
    QStringList all;
    for (int rate : kSpeeds)
        all << QString::number(rate);
    const QString last = all.takeLast();
    return all.isEmpty() ? last : all.join(QStringLiteral(", ")) + QStringLiteral(" oder ") + last;
}

} // namespace brickSim
