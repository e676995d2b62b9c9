// The operation table of docs/link-protocol.md against common/Operations.h, its
// frame kinds against link/Frame.h and its key proof example against
// link/KeyProof: a peer written from the page alone must send what the brick expects.

#include "common/Operations.h"
#include "link/Frame.h"
#include "link/KeyProof.h"

#include <QFile>
#include <QRegularExpression>
#include <QTest>

#include <map>

namespace {
// One table row as the page words it, trimmed but mostly left as text so that a mismatch can quote
// it. The ID is not kept here: it is the key of the map.
struct DocRow {
    QString name;
    QString args;  // one letter per argument, as in the operation table
    QString result;
    bool statement = false;
    QString what;
};

// The rows of the markdown table under "## Operations"; id -> row.
std::map<int, DocRow> operationTable(const QString& markdown, QStringList* problems)
{
    std::map<int, DocRow> rows;
    const qsizetype from = markdown.indexOf(QLatin1String("\n## Operations\n"));
    if (from < 0) {
        problems->append(QStringLiteral("no section \"## Operations\""));
        return rows;
    }
    // Searching from one past the match keeps the section's own heading from being found as its
    // end. A "### " subheading does not end the section; with no later "## " heading it runs to
    // the end of the page.
    const qsizetype to = markdown.indexOf(QLatin1String("\n## "), from + 1);
    const QStringList lines = markdown.mid(from, to < 0 ? -1 : to - from).split(QLatin1Char('\n'));
    static const QRegularExpression idCell(QStringLiteral("^\\d+$"));
    for (const QString& line : lines) {
        if (!line.startsWith(QLatin1Char('|')))
            continue;
        QStringList cells = line.split(QLatin1Char('|'));
        // The outer bars leave an empty string at each end of the split: "| 7 | x |" gives four
        // parts, of which the middle two stay. A lone "|" leaves none, hence the isEmpty() test
        // before cells[0].
        cells = cells.mid(1, cells.size() - 2);
        for (QString& c : cells)
            c = c.trimmed();
        if (cells.isEmpty() || !idCell.match(cells[0]).hasMatch())
            continue;  // the header and its rule
        // Such a row is not stored, so its operation is also reported as missing later on.
        if (cells.size() != 6) {
            problems->append(QStringLiteral("row \"%1\": %2 cells instead of 6").arg(line).arg(cells.size()));
            continue;
        }
        DocRow row{cells[1], {}, cells[3], cells[4] == QLatin1String("yes"), cells[5]};
        // A dash means no arguments and leaves args empty. Otherwise the first letter of each part
        // counts: "text, number" becomes "tn".
        if (cells[2] != QStringLiteral("—"))
            for (const QString& arg : cells[2].split(QLatin1Char(',')))
                row.args += arg.trimmed().left(1);
        if (cells[4] != QLatin1String("yes") && cells[4] != QLatin1String("no"))
            problems->append(QStringLiteral("%1: \"in a program\" is \"%2\"").arg(row.name, cells[4]));
        // emplace keeps the first row of an ID; a second one is only reported.
        if (!rows.emplace(cells[0].toInt(), row).second)
            problems->append(QStringLiteral("ID %1 twice").arg(cells[0]));
    }
    return rows;
}
} // namespace

// Empty when the page cannot be opened, so callers test for that before they trust a comparison.
QString protocolDoc()
{
    QFile doc(QStringLiteral(PROTOCOL_DOC));
    return doc.open(QIODevice::ReadOnly) ? QString::fromUtf8(doc.readAll()) : QString();
}

class TestProtocolDoc : public QObject {
    Q_OBJECT
private slots:
    void operationTableMatchesTheCode();
    void kindsTableMatchesTheCode();
    void keyProofExampleHolds();
};

void TestProtocolDoc::kindsTableMatchesTheCode()
{
    const QString markdown = protocolDoc();
    QVERIFY(!markdown.isEmpty());
    // MultilineOption lets ^ match at every line start, not just at the start of the page.
    static const QRegularExpression row(QStringLiteral("^\\| 0x([0-9a-f]{2}) \\| ([A-Z_]+) \\|"),
                                        QRegularExpression::MultilineOption);
    QStringList problems;
    int known = 0;
    for (auto it = row.globalMatch(markdown); it.hasNext();) {
        const auto m = it.next();
        const int kind = m.captured(1).toInt(nullptr, 16);
        if (!dravik::link::isKnownKind(std::uint8_t(kind)))
            problems << QStringLiteral("0x%1 is no kind").arg(m.captured(1));
        else if (m.captured(2) != QLatin1String(dravik::link::kindName(dravik::link::Kind(kind))))
            problems << QStringLiteral("0x%1 is %2, not %3").arg(m.captured(1), m.captured(2),
                                                             QLatin1String(dravik::link::kindName(dravik::link::Kind(kind))));
        else
            ++known;
    }
    // The other direction: each kind the code knows, over all values of a byte, needs a row. The
    // number is padded to two digits, so 7 is looked for as "| 0x07 | ".
    for (int k = 0; k < 256; ++k)
        if (dravik::link::isKnownKind(std::uint8_t(k)) &&
            !markdown.contains(QStringLiteral("| 0x%1 | ").arg(k, 2, 16, QLatin1Char('0'))))
            problems << QStringLiteral("kind 0x%1 is missing").arg(k, 2, 16, QLatin1Char('0'));
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
    // The search above needs only the first cell, so a table whose name cells never fit the
    // pattern would otherwise pass unchecked.
    QVERIFY(known > 0);
}

void TestProtocolDoc::keyProofExampleHolds()
{
    const QString markdown = protocolDoc();
    // Takes the first 64 hex digits in backticks at or after the label, 32 bytes decoded. A
    // missing label or value gives an empty array, which then fails the comparison.
    const auto hexAfter = [&](const char* label) {
        static const QRegularExpression hex(QStringLiteral("`([0-9a-f]{64})`"));
        const qsizetype at = markdown.indexOf(QLatin1String(label));
        return at < 0 ? QByteArray() : QByteArray::fromHex(hex.match(markdown, at).captured(1).toLatin1());
    };
    QByteArray clientNonce, brickNonce;
    // The example's nonces count upwards: 00 to 1f for the client, 20 to 3f for the brick.
    for (int i = 0; i < 32; ++i) {
        clientNonce.append(char(i));
        brickNonce.append(char(32 + i));
    }
    // The nonce order differs between the two proofs: each takes the other side's nonce first.
    QCOMPARE(dravik::link::brickProof("k3y", clientNonce, brickNonce), hexAfter("brick proof `"));
    QCOMPARE(dravik::link::clientProof("k3y", brickNonce, clientNonce), hexAfter("client proof `"));
}

void TestProtocolDoc::operationTableMatchesTheCode()
{
    const QString markdown = protocolDoc();
    QVERIFY2(!markdown.isEmpty(), PROTOCOL_DOC);
    QStringList problems;
    auto rows = operationTable(markdown, &problems);
    for (const auto& op : dravik::operations()) {
        const auto it = rows.find(op.dispId);
        if (it == rows.end()) {
            problems.append(QStringLiteral("%1 (%2) is missing").arg(QLatin1String(op.name)).arg(op.dispId));
            continue;
        }
        const DocRow& row = it->second;
        const QString result = op.result == dravik::ResultKind::Flag ? QStringLiteral("flag") : QStringLiteral("number");
        if (row.name != QLatin1String(op.name))
            problems.append(QStringLiteral("ID %1: name %2, not %3").arg(op.dispId).arg(row.name, QLatin1String(op.name)));
        if (row.args != QLatin1String(op.args))
            problems.append(QStringLiteral("%1: arguments \"%2\", not \"%3\"").arg(row.name, row.args, QLatin1String(op.args)));
        if (row.result != result)
            problems.append(QStringLiteral("%1: result %2, not %3").arg(row.name, row.result, result));
        if (row.statement != op.statement())
            problems.append(QStringLiteral("%1: \"in a program\" wrong").arg(row.name));
        if (row.what.isEmpty())
            problems.append(QStringLiteral("%1: says not what it does").arg(row.name));
        // Matched rows leave the map, so what remains after the loop is only in the page. This
        // comes last because row refers into the erased element.
        rows.erase(it);
    }
    for (const auto& [id, row] : rows)
        problems.append(QStringLiteral("ID %1 (%2) is not an operation").arg(id).arg(row.name));
    // Problems are gathered and shown together, so one run lists every mismatch.
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
}

QTEST_GUILESS_MAIN(TestProtocolDoc)
#include "tst_protocol_doc.moc"
