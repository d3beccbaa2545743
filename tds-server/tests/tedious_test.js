// A second, independent client against the TDS test server: tedious, at the
// TDS version given, logs in, queries, commits and rolls back transactions,
// is refused a wrong password, and loses its transaction to a deadlock while
// a statement runs, and reads a T-SQL cursor. Prints one line per step;
// exits 1 on the first step that fails. (tedious reads no TABNAME or COLINFO
// token, which sp_cursoropen and sp_cursorfetch answer with, so it cannot use
// those; a T-SQL cursor answers each FETCH with an ordinary result.)
//   node tedious_test.js MODULES PORT TDS_VERSION   (TDS_VERSION: 7_1, 7_4...)
'use strict';
const [modules, port, tdsVersion] = process.argv.slice(2);
const { Connection, Request } = require(modules + '/tedious');
const assert = require('assert');

function connect(password) {
  const connection = new Connection({
    server: '127.0.0.1',
    authentication: { type: 'default', options: { userName: 'KNGJ-EVE-TUFRBA', password } },
    options: { port: Number(port), database: 'MSKYAK', tdsVersion, encrypt: false,
               trustServerCertificate: true, connectTimeout: 10000, requestTimeout: 10000 },
  });
  const seen = { rollbacks: 0 };
  connection.on('rollbackTransaction', () => { seen.rollbacks += 1; });
  return new Promise((resolve, reject) => {
    connection.on('connect', (err) => (err ? reject(err) : resolve({ connection, seen })));
    connection.connect();
  });
}

// The rows of a batch, each an array of values.
function query(connection, sql) {
  return new Promise((resolve, reject) => {
    const rows = [];
    const request = new Request(sql, (err) => (err ? reject(err) : resolve(rows)));
    request.on('row', (columns) => rows.push(columns.map((c) => c.value)));
    connection.execSqlBatch(request);
  });
}

const inTransaction = (connection, work) => new Promise((resolve, reject) => {
  connection.beginTransaction((err) => (err ? reject(err) : work().then(resolve, reject)));
});
const end = (connection, how) => new Promise((resolve, reject) => {
  const done = (err) => (err ? reject(err) : resolve());
  if (how === 'commit') connection.commitTransaction(done);
  else connection.rollbackTransaction(done);
});

async function main() {
  const step = (name) => console.log(`tedious ${tdsVersion}: ${name}`);
  const { connection, seen } = await connect('HVD629');
  step('login');
  assert.deepStrictEqual(await query(connection, 'SELECT ID, Name FROM MSTORI.dbo.MTGIJU ' +
                                     'WHERE ID <= 2 ORDER BY ID'), [[1, 'メニュー1'], [2, 'メニュー2']]);
  step('query');
  const flag = async () => (await query(connection,
    'SELECT TaxFlg FROM MSTORI.dbo.MTGIJU WHERE ID = 1'))[0][0];
  await inTransaction(connection, () =>
    query(connection, 'UPDATE MSTORI.dbo.MTGIJU SET TaxFlg = 9 WHERE ID = 1'));
  await end(connection, 'commit');
  assert.strictEqual(await flag(), 9);
  step('committed transaction');
  await inTransaction(connection, () =>
    query(connection, 'UPDATE MSTORI.dbo.MTGIJU SET TaxFlg = 5 WHERE ID = 1'));
  await end(connection, 'rollback');
  assert.strictEqual(await flag(), 9);
  assert.deepStrictEqual(await query(connection, 'SELECT @@TRANCOUNT'), [[0]]);
  step('rolled-back transaction');
  await assert.rejects(connect('wrong'), (err) => /Login failed/.test(err.message));
  step('refused login');

  // Each FETCH is one result: the row, or none past the end.
  await query(connection, 'DECLARE menus CURSOR GLOBAL FORWARD_ONLY STATIC READ_ONLY FOR ' +
              'SELECT ID, Name FROM MSTORI.dbo.MTGIJU ORDER BY ID');
  await query(connection, 'OPEN menus');
  const fetch = async () => [await query(connection, 'FETCH NEXT FROM menus'),
                             (await query(connection, 'SELECT @@FETCH_STATUS'))[0][0]];
  assert.deepStrictEqual(await fetch(), [[[1, 'メニュー1']], 0]);
  assert.deepStrictEqual(await fetch(), [[[2, 'メニュー2']], 0]);
  assert.deepStrictEqual(await query(connection, 'FETCH NEXT FROM menus'), [[3, 'メニュー3']]);
  assert.deepStrictEqual(await fetch(), [[], -1]);
  await query(connection, 'CLOSE menus');
  await assert.rejects(query(connection, 'FETCH NEXT FROM menus'), (err) => err.number === 16917);
  await query(connection, 'DEALLOCATE menus');
  await assert.rejects(query(connection, 'OPEN menus'), (err) => err.number === 16916);
  step('T-SQL cursor');

  // The server makes the update of TaxFlg 4 its deadlock victim.
  seen.rollbacks = 0;
  await inTransaction(connection, async () => {
    await query(connection, 'UPDATE MSTORI.dbo.MTGIJU SET TaxFlg = 3 WHERE ID = 2');
    await assert.rejects(query(connection, 'UPDATE MSTORI.dbo.MTGIJU SET TaxFlg = 4 WHERE ID = 1'),
                         (err) => err.number === 1205);
  });
  assert.deepStrictEqual(await query(connection, 'SELECT @@TRANCOUNT'), [[0]]);
  assert.strictEqual(await flag(), 9);
  // The server announces the ended transaction from TDS 7.2 on.
  assert.strictEqual(seen.rollbacks, tdsVersion === '7_1' ? 0 : 1);
  step('deadlock ended the transaction');
  connection.close();
}

main().catch((err) => {
  console.error(`tedious ${tdsVersion}: FAILED: ${err.stack || err}`);
  process.exit(1);
});
