'use strict';
// The in-memory world of the service: users, friends, requests, groups,
// conversations, messages, call records and stored files. It knows nothing
// of HTTP or sockets; callers turn its results into replies and pushes.

const crypto = require('node:crypto');

class ServiceError extends Error {
  constructor(status, message) {
    super(message);
    this.status = status;
  }
}

const iso = (ms) => new Date(ms).toISOString();

function hashPassword(password, salt) {
  return crypto.createHash('sha256').update(salt + '\0' + password, 'utf8').digest('hex');
}

function privateKey(a, b) {
  return a < b ? `p:${a}:${b}` : `p:${b}:${a}`;
}

const isGroupType = (chatType) => chatType === 'group' || chatType === 'groupchat';
const MEDIA_TYPES = new Set(['image', 'file', 'voice', 'video']);

class Store {
  constructor() {
    this.m_users = new Map();
    this.m_friends = new Map(); // userId -> Map(friendId -> { remark, group, createdAt })
    this.m_blocks = new Map(); // userId -> Set(blocked userId)
    this.m_requests = new Map();
    this.m_groups = new Map();
    this.m_messages = new Map();
    this.m_chats = new Map(); // chat key -> [message, ...] ascending by id
    this.m_convs = new Map();
    this.m_convIndex = new Map(); // `${ownerId}|${chatKey}` -> conversation
    this.m_calls = new Map();
    this.m_files = new Map(); // url path -> { data | make, contentType, fileName }
    this.m_presence = new Map(); // simulated presence set through the control door
    this.m_next = { user: 10001, group: 20001, conv: 30001, msg: 40001, request: 50001, call: 60001, file: 1 };
    this.isConnected = () => false;
    this.onIdsChanged = null;
  }

  nextId(kind) {
    const id = this.m_next[kind]++;
    if (this.onIdsChanged) this.onIdsChanged(this.m_next);
    return id;
  }

  // Counters go on from those given (a former run's) where those are ahead.
  continueIds(saved) {
    if (!saved) return;
    for (const kind of Object.keys(this.m_next)) {
      if (Number.isSafeInteger(saved[kind]) && saved[kind] > this.m_next[kind]) this.m_next[kind] = saved[kind];
    }
  }

  // ---- users ---------------------------------------------------------------

  addUser(fields) {
    const id = fields.id || this.nextId('user');
    const salt = crypto.randomBytes(8).toString('hex');
    const user = {
      id,
      username: fields.username,
      phone: fields.phone || '',
      nickname: fields.nickname || fields.username,
      avatar: fields.avatar || '',
      veltraId: fields.veltraId || `vl_${id}`,
      signature: fields.signature || '',
      gender: fields.gender || '',
      ipCity: fields.ipCity || '',
      isOfficial: !!fields.isOfficial,
      isVip: !!fields.isVip,
      salt,
      passwordHash: hashPassword(fields.password || '', salt),
      createdAt: fields.createdAt || Date.now(),
    };
    this.m_users.set(id, user);
    this.m_friends.set(id, new Map());
    this.m_blocks.set(id, new Set());
    return user;
  }

  user(id) {
    return this.m_users.get(id) || null;
  }

  requireUser(id) {
    const u = this.user(id);
    if (!u) throw new ServiceError(404, '用户不存在');
    return u;
  }

  findLogin(account) {
    for (const u of this.m_users.values()) {
      if (u.username === account || (u.phone && u.phone === account)) return u;
    }
    return null;
  }

  findPhone(phone) {
    for (const u of this.m_users.values()) if (u.phone === phone) return u;
    return null;
  }

  checkPassword(user, password) {
    const a = Buffer.from(hashPassword(password, user.salt));
    const b = Buffer.from(user.passwordHash);
    return crypto.timingSafeEqual(a, b);
  }

  isOnline(id) {
    if (this.m_presence.has(id)) return this.m_presence.get(id);
    return this.isConnected(id);
  }

  setPresence(id, online) {
    if (online === null) this.m_presence.delete(id);
    else this.m_presence.set(id, online);
  }

  userView(u, { own = false } = {}) {
    const v = {
      id: u.id,
      username: u.username,
      nickname: u.nickname,
      avatar: u.avatar,
      veltraId: u.veltraId,
      signature: u.signature,
      gender: u.gender,
      ipCity: u.ipCity,
      region: u.ipCity,
      isOnline: this.isOnline(u.id),
      isOfficial: u.isOfficial,
      userType: u.isOfficial ? 'official' : 'normal',
      isVip: u.isVip,
    };
    if (own) {
      v.phone = u.phone;
      v.createdAt = iso(u.createdAt);
    }
    return v;
  }

  searchUsers(viewerId, keyword, page, pageSize) {
    const k = keyword.trim().toLowerCase();
    const hits = [];
    if (k) {
      for (const u of this.m_users.values()) {
        if (u.username.toLowerCase().includes(k) || u.nickname.toLowerCase().includes(k) ||
            u.veltraId.toLowerCase() === k || u.phone === k) {
          hits.push({ ...this.userView(u), isFriend: this.areFriends(viewerId, u.id) });
        }
      }
    }
    const start = (page - 1) * pageSize;
    return { list: hits.slice(start, start + pageSize), total: hits.length, page, pageSize };
  }

  // ---- friends and requests ------------------------------------------------

  areFriends(a, b) {
    return !!this.m_friends.get(a)?.has(b);
  }

  befriend(a, b, { remarkOfA = '', remarkOfB = '', groupOfA = '', groupOfB = '', at = Date.now() } = {}) {
    this.m_friends.get(a).set(b, { remark: remarkOfA, group: groupOfA, createdAt: at });
    this.m_friends.get(b).set(a, { remark: remarkOfB, group: groupOfB, createdAt: at });
  }

  friendsOf(viewerId) {
    const list = [];
    for (const [fid, rel] of this.m_friends.get(viewerId) || []) {
      const u = this.user(fid);
      if (!u) continue;
      list.push({
        friendId: fid,
        ...this.userView(u),
        remark: rel.remark,
        group: rel.group,
        isBlocked: this.m_blocks.get(viewerId).has(fid),
        createdAt: iso(rel.createdAt),
      });
    }
    return list;
  }

  setRemark(viewerId, friendId, remark) {
    const rel = this.m_friends.get(viewerId).get(friendId);
    if (!rel) throw new ServiceError(404, '对方不是你的好友');
    rel.remark = remark;
  }

  setBlocked(viewerId, userId, blocked) {
    this.requireUser(userId);
    if (userId === viewerId) throw new ServiceError(400, '不能拉黑自己');
    const set = this.m_blocks.get(viewerId);
    if (blocked) set.add(userId);
    else set.delete(userId);
  }

  deleteFriend(viewerId, friendId) {
    if (!this.areFriends(viewerId, friendId)) throw new ServiceError(404, '对方不是你的好友');
    this.m_friends.get(viewerId).delete(friendId);
    this.m_friends.get(friendId)?.delete(viewerId);
  }

  addRequest({ fromId, toId, message = '', source = 'search', remark = '', group = '', status = 'pending', at = Date.now() }) {
    const req = { id: this.nextId('request'), fromId, toId, message, source, remark, group, status, createdAt: at };
    this.m_requests.set(req.id, req);
    return req;
  }

  sendFriendRequest(fromId, toId, fields) {
    if (fromId === toId) throw new ServiceError(400, '不能添加自己为好友');
    this.requireUser(toId);
    if (this.areFriends(fromId, toId)) throw new ServiceError(400, '对方已经是你的好友');
    for (const r of this.m_requests.values()) {
      if (r.fromId === fromId && r.toId === toId && r.status === 'pending') {
        Object.assign(r, fields, { createdAt: Date.now() });
        return r;
      }
    }
    return this.addRequest({ fromId, toId, ...fields });
  }

  handleFriendRequest(viewerId, requestId, accept) {
    const r = this.m_requests.get(requestId);
    if (!r || r.toId !== viewerId) throw new ServiceError(404, '好友请求不存在');
    if (r.status !== 'pending') throw new ServiceError(400, '该请求已处理');
    r.status = accept ? 'accepted' : 'rejected';
    r.handledAt = Date.now();
    if (accept && !this.areFriends(r.fromId, r.toId)) {
      this.befriend(r.fromId, r.toId, { remarkOfA: r.remark, groupOfA: r.group });
    }
    return r;
  }

  requestView(r, viewerId) {
    const incoming = r.toId === viewerId;
    const peer = this.user(incoming ? r.fromId : r.toId);
    return {
      id: r.id,
      fromUserId: r.fromId,
      toUserId: r.toId,
      user: peer ? this.userView(peer) : null,
      message: r.message,
      source: r.source,
      status: r.status,
      createdAt: iso(r.createdAt),
    };
  }

  friendRequestsOf(viewerId) {
    const received = [];
    const sent = [];
    const all = [...this.m_requests.values()].sort((a, b) => b.createdAt - a.createdAt);
    for (const r of all) {
      if (r.toId === viewerId) received.push(this.requestView(r, viewerId));
      else if (r.fromId === viewerId) sent.push(this.requestView(r, viewerId));
    }
    return { received, sent };
  }

  // ---- groups --------------------------------------------------------------

  addGroup({ name, ownerId, memberIds = [], description = '', announcement = '', avatar = '', isPublic = false,
    joinNeedApproval = true, muteAll = false, category = 'normal', at = Date.now() }) {
    const g = {
      id: this.nextId('group'), name, ownerId, description, announcement, avatar, isPublic,
      joinNeedApproval, muteAll, category, maxMembers: 500, createdAt: at, members: new Map(),
    };
    g.members.set(ownerId, { role: 'owner', joinedAt: at, muted: false });
    for (const uid of memberIds) {
      if (uid !== ownerId && this.user(uid)) g.members.set(uid, { role: 'member', joinedAt: at, muted: false });
    }
    this.m_groups.set(g.id, g);
    for (const uid of g.members.keys()) this.conversationFor(uid, 'group', g.id, at);
    return g;
  }

  group(id) {
    return this.m_groups.get(id) || null;
  }

  requireMember(groupId, userId) {
    const g = this.group(groupId);
    if (!g) throw new ServiceError(404, '群聊不存在');
    if (!g.members.has(userId)) throw new ServiceError(403, '你不是该群成员');
    return g;
  }

  groupsOf(viewerId) {
    return [...this.m_groups.values()].filter((g) => g.members.has(viewerId)).map((g) => this.groupView(g, viewerId));
  }

  groupView(g, viewerId) {
    const owner = this.user(g.ownerId);
    return {
      id: g.id,
      name: g.name,
      avatar: g.avatar,
      memberCount: g.members.size,
      myRole: g.members.get(viewerId)?.role || '',
      announcement: g.announcement,
      description: g.description,
      ownerId: g.ownerId,
      owner: owner ? { id: owner.id, nickname: owner.nickname, username: owner.username, avatar: owner.avatar } : null,
      createdAt: iso(g.createdAt),
      maxMembers: g.maxMembers,
      isPublic: g.isPublic,
      joinNeedApproval: g.joinNeedApproval,
      muteAll: g.muteAll,
      category: g.category,
    };
  }

  memberViews(g) {
    const rank = { owner: 0, admin: 1 };
    return [...g.members.entries()]
      .sort((a, b) => (rank[a[1].role] ?? 2) - (rank[b[1].role] ?? 2) || a[1].joinedAt - b[1].joinedAt)
      .map(([uid, m]) => {
        const u = this.user(uid);
        return {
          id: uid,
          userId: uid,
          nickname: u ? u.nickname : '',
          username: u ? u.username : '',
          avatar: u ? u.avatar : '',
          role: m.role,
          isOnline: this.isOnline(uid),
          isVip: u ? u.isVip : false,
          isMuted: m.muted,
          joinedAt: iso(m.joinedAt),
        };
      });
  }

  inviteMembers(groupId, viewerId, userIds) {
    const g = this.requireMember(groupId, viewerId);
    // Members already in it and unknown users are passed over; the rest join
    // all together or, when they would not fit, none of them.
    const joining = userIds.filter((uid) => !g.members.has(uid) && this.user(uid));
    if (joining.length > 0 && g.members.size + joining.length > g.maxMembers) throw new ServiceError(400, '群成员已满');
    const added = [];
    for (const uid of joining) {
      g.members.set(uid, { role: 'member', joinedAt: Date.now(), muted: false });
      const conv = this.conversationFor(uid, 'group', g.id);
      conv.hidden = false;
      added.push(uid);
    }
    return { added, memberCount: g.members.size };
  }

  updateGroup(groupId, viewerId, fields) {
    const g = this.requireMember(groupId, viewerId);
    const role = g.members.get(viewerId).role;
    const manager = role === 'owner' || role === 'admin';
    const spec = {
      name: ['string', manager], description: ['string', role === 'owner'], intro: ['string', role === 'owner'],
      announcement: ['string', manager], avatar: ['string', manager], isPublic: ['boolean', role === 'owner'],
      joinNeedApproval: ['boolean', role === 'owner'], muteAll: ['boolean', role === 'owner'],
    };
    const changes = {};
    for (const [key, [type, allowed]] of Object.entries(spec)) {
      if (!Object.prototype.hasOwnProperty.call(fields, key)) continue;
      if (typeof fields[key] !== type) throw new ServiceError(400, `字段 ${key} 的类型不正确`);
      if (!allowed) throw new ServiceError(403, '你没有权限修改该设置');
      changes[key === 'intro' ? 'description' : key] = fields[key];
    }
    if (changes.name !== undefined && !changes.name.trim()) throw new ServiceError(400, '群名称不能为空');
    Object.assign(g, changes);
    return g;
  }

  removeMember(groupId, viewerId, userId) {
    const g = this.requireMember(groupId, viewerId);
    const mine = g.members.get(viewerId).role;
    const target = g.members.get(userId);
    if (!target) throw new ServiceError(404, '该用户不在群内');
    if (userId === viewerId) throw new ServiceError(400, '不能移除自己，请使用退出群聊');
    const canRemove = mine === 'owner' || (mine === 'admin' && target.role === 'member');
    if (!canRemove) throw new ServiceError(403, '你没有权限移除该成员');
    g.members.delete(userId);
    this.dropConversation(userId, `g:${g.id}`);
  }

  leaveGroup(groupId, viewerId) {
    const g = this.requireMember(groupId, viewerId);
    if (g.members.get(viewerId).role === 'owner') throw new ServiceError(400, '群主不能退出群聊，请先解散群聊');
    g.members.delete(viewerId);
    this.dropConversation(viewerId, `g:${g.id}`);
  }

  dismissGroup(groupId, viewerId) {
    const g = this.requireMember(groupId, viewerId);
    if (g.members.get(viewerId).role !== 'owner') throw new ServiceError(403, '只有群主可以解散群聊');
    const members = [...g.members.keys()];
    for (const uid of members) this.dropConversation(uid, `g:${g.id}`);
    for (const m of this.m_chats.get(`g:${g.id}`) || []) this.m_messages.delete(m.id);
    this.m_chats.delete(`g:${g.id}`);
    this.m_groups.delete(g.id);
    return members;
  }

  // ---- conversations -------------------------------------------------------

  chatKeyOf(ownerId, chatType, targetId) {
    return isGroupType(chatType) ? `g:${targetId}` : privateKey(ownerId, targetId);
  }

  conversationFor(ownerId, chatType, targetId, at = Date.now()) {
    const group = isGroupType(chatType);
    const key = `${ownerId}|${this.chatKeyOf(ownerId, chatType, targetId)}`;
    let conv = this.m_convIndex.get(key);
    if (!conv) {
      conv = {
        id: this.nextId('conv'), ownerId, chatType: group ? 'group' : 'private', targetId,
        isPinned: false, isMuted: false, unread: 0, hidden: false, clearedBefore: 0, createdAt: at,
      };
      this.m_convs.set(conv.id, conv);
      this.m_convIndex.set(key, conv);
    }
    return conv;
  }

  dropConversation(ownerId, chatKey) {
    const key = `${ownerId}|${chatKey}`;
    const conv = this.m_convIndex.get(key);
    if (conv) {
      this.m_convIndex.delete(key);
      this.m_convs.delete(conv.id);
    }
  }

  ownConversation(viewerId, convId) {
    const conv = this.m_convs.get(convId);
    if (!conv || conv.ownerId !== viewerId) throw new ServiceError(404, '会话不存在');
    return conv;
  }

  visibleMessages(conv) {
    const all = this.m_chats.get(this.chatKeyOf(conv.ownerId, conv.chatType, conv.targetId)) || [];
    return conv.clearedBefore ? all.filter((m) => m.id > conv.clearedBefore) : all;
  }

  conversationsOf(viewerId) {
    const list = [];
    for (const conv of this.m_convs.values()) {
      if (conv.ownerId !== viewerId || conv.hidden) continue;
      list.push(this.conversationView(conv));
    }
    list.sort((a, b) => (b.isPinned - a.isPinned) || (b.sortTime - a.sortTime) || (b.id - a.id));
    for (const v of list) delete v.sortTime;
    return list;
  }

  conversationView(conv) {
    const msgs = this.visibleMessages(conv);
    const last = msgs[msgs.length - 1];
    const lastTime = last ? last.createdAt : conv.createdAt;
    const v = {
      id: conv.id,
      chatType: conv.chatType,
      targetId: conv.targetId,
      unreadCount: conv.unread,
      isPinned: conv.isPinned,
      isMuted: conv.isMuted,
      lastMessageTime: iso(lastTime),
      sortTime: lastTime,
    };
    if (conv.chatType === 'group') {
      const g = this.group(conv.targetId);
      Object.assign(v, {
        targetName: g ? g.name : '',
        targetAvatar: g ? g.avatar : '',
        memberCount: g ? g.members.size : 0,
        group: g ? { id: g.id, name: g.name, avatar: g.avatar, memberCount: g.members.size } : null,
      });
    } else {
      const u = this.user(conv.targetId);
      const remark = this.m_friends.get(conv.ownerId)?.get(conv.targetId)?.remark || '';
      if (u) {
        Object.assign(v, {
          targetName: remark || u.nickname,
          targetAvatar: u.avatar,
          nickname: u.nickname,
          remark,
          veltraId: u.veltraId,
          signature: u.signature,
          ipCity: u.ipCity,
          isOnline: this.isOnline(u.id),
          isOfficial: u.isOfficial,
          userType: u.isOfficial ? 'official' : 'normal',
          target: this.userView(u),
        });
      }
    }
    if (last) {
      const preview = this.previewFor(last, conv.ownerId);
      v.lastMessageType = preview.messageType;
      v.lastMessage = {
        id: last.id, senderId: last.senderId, content: preview.content,
        messageType: preview.messageType, createdAt: iso(last.createdAt),
      };
    }
    return v;
  }

  previewFor(m, viewerId) {
    if (m.revoked) {
      const who = m.senderId === viewerId ? '你' : (this.user(m.senderId)?.nickname || '对方');
      return { content: `${who}撤回了一条消息`, messageType: 'text' };
    }
    if (m.messageType === 'file') return { content: m.fileName || m.content, messageType: 'file' };
    return { content: m.content, messageType: m.messageType };
  }

  // The users a message of this chat goes to (the sender included).
  chatMembers(chatType, senderId, targetId) {
    if (isGroupType(chatType)) return [...(this.group(targetId)?.members.keys() || [])];
    return senderId === targetId ? [senderId] : [senderId, targetId];
  }

  // ---- messages ------------------------------------------------------------

  // Stores a message; the caller has checked the sender's right to post.
  addMessage(fields, at = Date.now()) {
    const group = isGroupType(fields.chatType);
    const msg = {
      id: this.nextId('msg'),
      chatType: group ? 'group' : 'private',
      senderId: fields.senderId,
      receiverId: group ? 0 : fields.targetId,
      groupId: group ? fields.targetId : 0,
      content: fields.content || '',
      messageType: fields.messageType || 'text',
      mediaUrl: fields.mediaUrl || '',
      mediaDuration: fields.mediaDuration || 0,
      fileName: fields.fileName || '',
      fileSize: fields.fileSize || 0,
      clientMessageId: fields.clientMessageId || '',
      replyToId: fields.replyToId || 0,
      replySnapshot: fields.replySnapshot || null,
      createdAt: at,
      revoked: false,
      readAt: 0,
      readBy: new Set(),
    };
    const key = this.chatKeyOf(msg.senderId, msg.chatType, fields.targetId);
    if (!this.m_chats.has(key)) this.m_chats.set(key, []);
    this.m_chats.get(key).push(msg);
    this.m_messages.set(msg.id, msg);
    for (const uid of this.chatMembers(msg.chatType, msg.senderId, fields.targetId)) {
      const peer = msg.chatType === 'group' ? msg.groupId : (uid === msg.senderId ? fields.targetId : msg.senderId);
      const conv = this.conversationFor(uid, msg.chatType, peer, at);
      conv.hidden = false;
      if (uid !== msg.senderId) conv.unread++;
    }
    return msg;
  }

  sendMessage(senderId, body) {
    const targetId = body.targetId;
    const group = isGroupType(body.chatType);
    if (group) this.requireMember(targetId, senderId);
    else this.requireUser(targetId);
    // A user who blocked the sender gets nothing from them, as a real service refuses it.
    if (!group && this.m_blocks.get(targetId)?.has(senderId)) throw new ServiceError(403, '对方已拒收你的消息');
    const messageType = body.messageType || 'text';
    if (messageType === 'text' && !body.content.trim()) throw new ServiceError(400, '消息内容不能为空');
    if (MEDIA_TYPES.has(messageType) && !body.mediaUrl) throw new ServiceError(400, '缺少媒体地址');
    if (body.clientMessageId) {
      const key = this.chatKeyOf(senderId, group ? 'group' : 'private', targetId);
      const dup = (this.m_chats.get(key) || []).find(
        (m) => m.senderId === senderId && m.clientMessageId === body.clientMessageId);
      if (dup) return { msg: dup, duplicate: true };
    }
    let replySnapshot = null;
    if (body.replyToId > 0) {
      const quoted = this.m_messages.get(body.replyToId);
      const given = body.replySnapshot && typeof body.replySnapshot === 'object' ? body.replySnapshot : {};
      replySnapshot = {
        senderId: Number.isFinite(given.senderId) ? given.senderId : (quoted ? quoted.senderId : 0),
        senderName: typeof given.senderName === 'string' ? given.senderName
          : (quoted ? this.user(quoted.senderId)?.nickname || '' : ''),
        content: typeof given.content === 'string' ? given.content : (quoted ? quoted.content : ''),
        messageType: typeof given.messageType === 'string' ? given.messageType
          : (quoted ? quoted.messageType : 'text'),
      };
    }
    let fileName = '';
    if (messageType === 'file') {
      fileName = body.fileName || body.content || decodeURIComponent(String(body.mediaUrl).split('/').pop() || '');
    }
    const msg = this.addMessage({
      chatType: group ? 'group' : 'private', senderId, targetId, content: body.content, messageType,
      mediaUrl: body.mediaUrl, mediaDuration: body.mediaDuration, fileName, clientMessageId: body.clientMessageId,
      replyToId: body.replyToId > 0 ? body.replyToId : 0, replySnapshot,
    });
    return { msg, duplicate: false };
  }

  messageView(m, viewerId) {
    const sender = this.user(m.senderId);
    const v = {
      id: m.id,
      chatType: m.chatType,
      senderId: m.senderId,
      targetId: m.chatType === 'group' ? m.groupId : (m.senderId === viewerId ? m.receiverId : m.senderId),
      content: m.revoked ? '' : m.content,
      messageType: m.messageType,
      createdAt: iso(m.createdAt),
      isRevoked: m.revoked,
      status: m.revoked ? 'revoked' : 'sent',
      isRead: m.chatType === 'group' ? m.readBy.size > 0 : m.readAt > 0,
      senderName: sender ? sender.nickname : '',
      senderAvatar: sender ? sender.avatar : '',
    };
    if (m.chatType === 'group') v.groupId = m.groupId;
    else v.receiverId = m.receiverId;
    if (!m.revoked && m.mediaUrl) v.mediaUrl = m.mediaUrl;
    if (!m.revoked && m.mediaDuration > 0) v.mediaDuration = m.mediaDuration;
    if (!m.revoked && m.fileName) v.fileName = m.fileName;
    if (!m.revoked && m.fileSize > 0) v.fileSize = m.fileSize;
    if (m.clientMessageId) v.clientMessageId = m.clientMessageId;
    if (!m.revoked && m.replyToId > 0) {
      v.replyToId = m.replyToId;
      if (m.replySnapshot) v.replySnapshot = { ...m.replySnapshot };
    }
    return v;
  }

  messagesOf(viewerId, targetId, chatType, limit, beforeId) {
    const group = isGroupType(chatType);
    if (group) this.requireMember(targetId, viewerId);
    const conv = this.m_convIndex.get(`${viewerId}|${this.chatKeyOf(viewerId, chatType, targetId)}`);
    let msgs = conv ? this.visibleMessages(conv)
      : this.m_chats.get(this.chatKeyOf(viewerId, chatType, targetId)) || [];
    if (beforeId > 0) msgs = msgs.filter((m) => m.id < beforeId);
    return msgs.slice(Math.max(0, msgs.length - limit)).map((m) => this.messageView(m, viewerId));
  }

  revokeMessage(viewerId, messageId, limitMs) {
    const m = this.m_messages.get(messageId);
    if (!m) throw new ServiceError(404, '消息不存在');
    if (m.senderId !== viewerId) throw new ServiceError(403, '只能撤回自己发送的消息');
    if (m.revoked) throw new ServiceError(400, '消息已撤回');
    if (limitMs > 0 && Date.now() - m.createdAt > limitMs) throw new ServiceError(400, '超过可撤回时间');
    m.revoked = true;
    m.revokedAt = Date.now();
    return m;
  }

  // Marks the chat read for the viewer; returns who should hear of it.
  markRead(viewerId, convId) {
    const conv = this.ownConversation(viewerId, convId);
    conv.unread = 0;
    for (const m of this.visibleMessages(conv)) {
      if (m.senderId === viewerId) continue;
      if (conv.chatType === 'group') m.readBy.add(viewerId);
      else if (!m.readAt) m.readAt = Date.now();
    }
    return conv;
  }

  clearMessages(viewerId, targetId, chatType) {
    const group = isGroupType(chatType);
    if (group) this.requireMember(targetId, viewerId);
    else this.requireUser(targetId);
    const conv = this.conversationFor(viewerId, group ? 'group' : 'private', targetId);
    const all = this.m_chats.get(this.chatKeyOf(viewerId, conv.chatType, targetId)) || [];
    conv.clearedBefore = all.length ? all[all.length - 1].id : conv.clearedBefore;
    conv.unread = 0;
    return conv;
  }

  // ---- call records --------------------------------------------------------

  addCall({ callerId, calleeId, type, status, duration, at = Date.now() }) {
    const c = { id: this.nextId('call'), callerId, calleeId, type, status, duration, createdAt: at, hiddenFor: new Set() };
    this.m_calls.set(c.id, c);
    return c;
  }

  callView(c, viewerId) {
    const out = c.callerId === viewerId;
    const peer = this.user(out ? c.calleeId : c.callerId);
    return {
      id: c.id,
      peerId: peer ? peer.id : 0,
      peer: peer ? { id: peer.id, nickname: peer.nickname, username: peer.username, avatar: peer.avatar } : null,
      callerId: c.callerId,
      type: c.type,
      callType: c.type,
      direction: out ? 'out' : 'in',
      status: c.status,
      duration: c.duration,
      createdAt: iso(c.createdAt),
    };
  }

  callsOf(viewerId, limit) {
    return [...this.m_calls.values()]
      .filter((c) => (c.callerId === viewerId || c.calleeId === viewerId) && !c.hiddenFor.has(viewerId))
      .sort((a, b) => b.createdAt - a.createdAt || b.id - a.id)
      .slice(0, limit)
      .map((c) => this.callView(c, viewerId));
  }

  deleteCall(viewerId, callId) {
    const c = this.m_calls.get(callId);
    if (!c || (c.callerId !== viewerId && c.calleeId !== viewerId) || c.hiddenFor.has(viewerId)) {
      throw new ServiceError(404, '通话记录不存在');
    }
    c.hiddenFor.add(viewerId);
  }

  // ---- stored files --------------------------------------------------------

  putFile(path, entry) {
    this.m_files.set(path, entry);
  }

  file(path) {
    const entry = this.m_files.get(path);
    if (!entry) return null;
    if (!entry.data && entry.make) entry.data = entry.make();
    return entry;
  }
}

module.exports = { Store, ServiceError, isGroupType, iso, MEDIA_TYPES };
