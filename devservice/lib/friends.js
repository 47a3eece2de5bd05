'use strict';
// A large friend list for tests, benchmarks and screenshots: an account is
// given N new friends whose names cover every index letter (Chinese names
// across the pinyin initials, Latin names) and the names that sort under '#'
// (characters outside GB2312 level 1, digits, symbols), with one official
// account among them.

const MAX_FRIENDS = 5000;

// One surname per initial of GB2312 level 1 (no I, U, V).
const SURNAMES = ['安', '白', '陈', '邓', '鄂', '方', '高', '黄', '金', '孔', '李', '马', '牛', '欧', '潘', '钱', '任', '孙', '唐', '王', '徐', '杨', '赵'];
const GIVEN = ['子涵', '一鸣', '雨桐', '浩然', '思远', '欣怡', '俊杰', '梓萱'];
const LATIN = ['Alice', 'bob', 'Carol', 'david', 'Eve', 'frank', 'Grace', 'henry', 'Ivy', 'jack', 'Kate', 'Uma', 'victor', 'Zoe'];
// First characters that have no letter: level 2, GBK extensions, digits, symbols.
const HASH = ['丌官', '祎然', '翀宇', '1号', '☆星', '㐀文'];
const CITIES = ['北京', '上海', '杭州', '成都', ''];

function count(value) {
  const n = Number(value);
  if (!Number.isInteger(n) || n < 0 || n > MAX_FRIENDS) throw Object.assign(new Error(`count must be an integer from 0 to ${MAX_FRIENDS}`), { status: 400 });
  return n;
}

// Friend i's nickname: every seventh files under '#', every fourth of the
// others is Latin, the rest are Chinese names that run through the surnames
// first (the first 40 friends cover every initial).
function friendName(i) {
  if (i % 7 === 6) return HASH[Math.floor(i / 7) % HASH.length];
  const j = i - Math.floor((i + 1) / 7);
  if (j % 4 === 3) return LATIN[Math.floor(j / 4) % LATIN.length];
  const k = j - Math.floor((j + 1) / 4);
  return SURNAMES[k % SURNAMES.length] + GIVEN[Math.floor(k / SURNAMES.length) % GIVEN.length];
}

// { count: N, userId? } -> { count, ids, officialId }; userId defaults to the main account.
function seedFriends(svc, body) {
  const n = count(body.count);
  const store = svc.store;
  const owner = body.userId === undefined ? svc.seedIds.demo : Number(body.userId);
  if (!store.user(owner)) throw Object.assign(new Error(`no user ${body.userId}`), { status: 400 });
  // Users are never removed, so the count makes every login name new.
  const base = store.m_users.size;
  const ids = [];
  let officialId = 0;
  for (let i = 0; i < n; i++) {
    const official = i === n - 1 && n > 1;
    const user = store.addUser({
      username: `friend${base + i + 1}`,
      nickname: official ? '翎澜助手' : friendName(i),
      password: 'demo123',
      signature: i % 3 === 0 ? `第 ${i + 1} 位好友的签名` : '',
      ipCity: CITIES[i % CITIES.length],
      isOfficial: official,
    });
    store.befriend(owner, user.id, { at: Date.now() - i * 1000 });
    ids.push(user.id);
    if (official) officialId = user.id;
  }
  return { count: n, ids, officialId };
}

module.exports = { seedFriends, friendName, SURNAMES };
