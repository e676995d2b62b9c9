/*
 * Parses the brick's JSON into an object and sets one key; text that is no JSON object would leave
 * only "world".
 */
#include "ServedBrick.h"

#include "WorldState.h"

#include <QJsonDocument>

namespace brickSim::run {

QByteArray ServedBrick::stateJson() const
{
    QJsonObject o = QJsonDocument::fromJson(m_brick.stateJson()).object();
    o[QStringLiteral("world")] = worldState(m_world, m_seed, m_watch.bumperHits());
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

} // namespace brickSim::run
