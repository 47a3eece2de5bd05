'use strict';
// Group fixtures for tests, benchmarks and screenshots: a member's role set
// behind the client's back (so that what the client shows is stale), and an
// account given many generated groups with generated members.

const MAX_GROUPS = 2000;
const MAX_MEMBERS = 2000;
const ROLES = ['owner', 'admin', 'member'];

function badRequest(message) {
  return Object.assign(new Error(message), { status: 400 });
}

function count(value, max, what) {
  const n = Number(value);
  if (!Number.isInteger(n) || n < 0 || n > max) throw badRequest(`${what} must be an integer from 0 to ${max}`);
  return n;
}

// { groupId, userId, role: 'owner' | 'admin' | 'member' | null } -> { groupId, userId, role }.
// null takes the role away (a plain member). The group's ownerId is not
// moved: an owner demoted here is refused the owner's actions.
function setGroupRole(svc, body) {
  const g = svc.store.group(Number(body.groupId));
  if (!g) throw badRequest(`no group ${body.groupId}`);
  const member = g.members.get(Number(body.userId));
  if (!member) throw badRequest(`user ${body.userId} is not in group ${g.id}`);
  const role = body.role === null || body.role === undefined ? 'member' : body.role;
  if (!ROLES.includes(role)) throw badRequest(`role must be one of ${ROLES.join(', ')} or null`);
  member.role = role;
  return { groupId: g.id, userId: Number(body.userId), role };
}

// { count: N, members: M, userId?, role? } -> { ids, memberIds }: the account
// (demo by default) joins N new groups "生成群聊 K", each with the same M new
// users "群成员 K" besides it. role (default owner) is the account's role; any
// other role gives the ownership to the first generated member.
function seedGroups(svc, body) {
  const n = count(body.count, MAX_GROUPS, 'count');
  const m = count(body.members === undefined ? 3 : body.members, MAX_MEMBERS, 'members');
  const store = svc.store;
  const account = body.userId === undefined ? svc.seedIds.demo : Number(body.userId);
  if (!store.user(account)) throw badRequest(`no user ${body.userId}`);
  const role = body.role === undefined ? 'owner' : body.role;
  if (!ROLES.includes(role)) throw badRequest(`role must be one of ${ROLES.join(', ')}`);
  if (role !== 'owner' && m === 0) throw badRequest('a group the account does not own needs a member to own it');
  // Users are never removed, so the count makes every login name new.
  const base = store.m_users.size;
  const memberIds = [];
  for (let k = 0; k < m; k++) {
    const user = store.addUser({ username: `member${base + k + 1}`, nickname: `群成员 ${k + 1}`, password: 'demo123' });
    memberIds.push(user.id);
  }
  const ownerId = role === 'owner' ? account : memberIds[0];
  const ids = [];
  const at = Date.now();
  for (let i = 0; i < n; i++) {
    const others = [account, ...memberIds].filter((id) => id !== ownerId);
    const g = store.addGroup({ name: `生成群聊 ${i + 1}`, ownerId, memberIds: others, at: at - i * 60000 });
    if (role !== 'owner') g.members.get(account).role = role;
    ids.push(g.id);
  }
  return { ids, memberIds };
}

module.exports = { setGroupRole, seedGroups };
