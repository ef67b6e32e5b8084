// CREATE and DROP VIEW, and views made valid or invalid again when what they read changes.
#include "DdlHelpers.h"
#include "embedded/OraError.h"
#include "embedded/Values.h"
#include "embedded/catalog/Privileges.h"
#include "embedded/plsql/Interpreter.h"
#include "embedded/session/Session.h"
#include "embedded/sql/Parser.h"

#include <QRegularExpression>
#include <QScopedValueRollback>
#include <cmath>

namespace nevdb {

using namespace ddl;

void Session::createView(const CreateViewStatement &s) {
    const QString owner = ownerOf(s.view);
    Dictionary dict(*db_);
    if (!dict.userId(owner))
        raise(1918, {owner});
    std::optional<ObjectInfo> existing = dict.findObject(owner, s.view.name);
    if (existing && (existing->type != ViewObject || !s.orReplace))
        raise(955);
    std::vector<ColumnInfo> columns;
    bool valid = true;
    try {
        // The view's names are its owner's; the context the statement came in with (a
        // definer's-rights unit's) comes back after.
        const Translation t = [&] {
            const QScopedValueRollback<QString> viewOwner(contextOwner_, owner);
            return Translator(*this).query(*s.query);
        }();
        if (!s.columns.isEmpty() && s.columns.size() != int(t.columns.size()))
            raise(s.columns.size() > int(t.columns.size()) ? 947 : 913);
        for (size_t i = 0; i < t.columns.size(); ++i) {
            ColumnInfo c = t.columns[i].type;
            c.name = s.columns.isEmpty() ? t.columns[i].name : s.columns[int(i)];
            static const QRegularExpression plain(QStringLiteral(R"(^[A-Za-z][A-Za-z0-9_$#]*$)"));
            if (!plain.match(c.name).hasMatch())
                raise(998);
            for (const ColumnInfo &other : columns)
                if (other.name == c.name)
                    raise(957);
            if (c.dataType.isEmpty()) {
                c.dataType = QStringLiteral("VARCHAR2");
                c.length = 4000;
            }
            c.defaultText.clear();
            columns.push_back(c);
        }
    } catch (const OraError &) {
        if (!s.force)
            throw;
        valid = false;
        columns.clear();
    }
    ddl([&] {
        if (existing)
            dict.removeObject(existing->id);
        const qint64 id = dict.addObject(owner, s.view.name, ViewObject);
        dict.addColumns(id, columns);
        dict.addView(id, s.queryText, int(columns.size()));
        if (!valid)
            dict.setObjectStatus(id, 5);
        revalidateViews();
    });
}

void Session::dropView(const DropStatement &s) {
    std::optional<ObjectInfo> found = Dictionary(*db_).findObject(ownerOf(s.object), s.object.name);
    if (!found || found->type != ViewObject || found->native)
        raise(942);
    ddl([&] {
        dropObjectStorage(*found);
        revalidateViews();
    });
}

// A view whose objects disappeared (or came back) changes its status, as Oracle shows it.
void Session::revalidateViews() {
    struct View {
        qint64 id;
        QString owner, text;
        int status;
        int columns;
    };
    for (int pass = 0; pass < 8; ++pass) {
        std::vector<View> views;
        SqliteStatement s(
            *db_,
            QStringLiteral(
                R"(SELECT o."OBJ#", u."NAME", v."TEXT", o."STATUS", (SELECT count(*) FROM "SYS.COL$" c WHERE c."OBJ#" = o."OBJ#")
               FROM "SYS.OBJ$" o JOIN "SYS.USER$" u ON u."USER#" = o."OWNER#" JOIN "SYS.VIEW$" v ON v."OBJ#" = o."OBJ#"
               WHERE o."TYPE#" = 4 AND coalesce(o."NATIVE", 0) = 0)"));
        while (s.step())
            views.push_back({s.value(0).toLongLong(), s.value(1).toString(), s.value(2).toString(),
                             s.value(3).toInt(), s.value(4).toInt()});
        bool changed = false;
        for (const View &v : views) {
            int status = 1;
            std::vector<ResultColumn> columns;
            try {
                StatementPtr parsed = parseStatement(v.text);
                auto *select = dynamic_cast<SelectStatement *>(parsed.get());
                if (!select)
                    raise(900);
                const QScopedValueRollback<QString> viewOwner(contextOwner_, v.owner);
                columns = Translator(*this).query(*select->query).columns;
            } catch (const OraError &) {
                status = 5;
            }
            if (status != v.status) {
                Dictionary(*db_).setObjectStatus(v.id, status);
                changed = true;
                if (status == 1 && v.columns == 0) {
                    std::vector<ColumnInfo> infos;
                    for (const ResultColumn &r : columns) {
                        ColumnInfo c = r.type;
                        c.name = r.name;
                        if (c.dataType.isEmpty())
                            c.dataType = QStringLiteral("VARCHAR2");
                        infos.push_back(c);
                    }
                    Dictionary(*db_).addColumns(v.id, infos);
                }
            }
        }
        if (!changed)
            return;
    }
}

} // namespace nevdb
