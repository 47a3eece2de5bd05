'use strict';
// The REST endpoints under /api/. Each handler gets a context with the
// signed-in user, the route params, the query and the parsed JSON body, and
// returns an envelope (status 200) or { status, body }.

const { ok, fail } = require('./router');
const { ServiceError, isGroupType } = require('./store');

// Lenient readers for request bodies: the client sends ids as Numbers, but a
// numeric String does no harm.
function num(body, ...keys) {
  for (const key of keys) {
    const v = body[key];
    if (typeof v === 'number' && Number.isFinite(v)) return Math.trunc(v);
    if (typeof v === 'string' && /^\s*-?[0-9]+\s*$/.test(v)) return Number(v);
  }
  return 0;
}

function str(body, key) {
  return typeof body[key] === 'string' ? body[key] : '';
}

function idList(body, ...keys) {
  const out = [];
  for (const key of keys) {
    if (!Array.isArray(body[key])) continue;
    for (const v of body[key]) {
      const id = num({ v }, 'v');
      if (id > 0 && !out.includes(id)) out.push(id);
    }
  }
  return out;
}

function clampInt(text, fallback, lo, hi) {
  const n = Number.parseInt(text ?? '', 10);
  if (!Number.isFinite(n)) return fallback;
  return Math.min(hi, Math.max(lo, n));
}

function registerApi(router, svc) {
  const { tokens, cfg } = svc;

  // Sign-in replies carry the tokens and the user; a sign-in on a new device
  // may end the account's other sessions (single-device mode).
  const signIn = (ctx, user) => {
    const issued = tokens.issue(user.id, ctx.deviceId);
    if (cfg.singleDevice && ctx.deviceId) {
      svc.forceLogout(user.id, { exceptDevice: ctx.deviceId, reason: 'signed_in_elsewhere' });
    }
    svc.log(`sign-in: ${user.username} (${user.id})`);
    return ok({ token: issued.token, refreshToken: issued.refreshToken, expiresIn: issued.expiresIn,
      tokenType: 'Bearer', user: svc.store.userView(user, { own: true }) }, '登录成功');
  };

  router.add('POST', '/api/users/login', (ctx) => {
    const account = str(ctx.body, 'username').trim();
    const password = str(ctx.body, 'password');
    if (!account || !password) return { status: 400, body: fail('请输入账号和密码') };
    const user = svc.store.findLogin(account);
    if (!user || !svc.store.checkPassword(user, password)) return { status: 400, body: fail('账号或密码错误') };
    return signIn(ctx, user);
  }, { public: true });

  router.add('POST', '/api/users/login/send-code', (ctx) => {
    const phone = str(ctx.body, 'phone').trim();
    if (!/^1[0-9]{10}$/.test(phone)) return { status: 400, body: fail('手机号格式不正确') };
    if (!svc.store.findPhone(phone)) return { status: 404, body: fail('该手机号未注册') };
    svc.issueSmsCode(phone);
    return ok({ phone, expiresIn: Math.floor(cfg.smsTtlMs / 1000) }, '验证码已发送');
  }, { public: true });

  router.add('POST', '/api/users/login/by-code', (ctx) => {
    const phone = str(ctx.body, 'phone').trim();
    const code = str(ctx.body, 'code').trim();
    if (!phone || !code) return { status: 400, body: fail('请输入手机号和验证码') };
    const user = svc.store.findPhone(phone);
    if (!user) return { status: 404, body: fail('该手机号未注册') };
    if (!svc.takeSmsCode(phone, code)) return { status: 400, body: fail('验证码错误或已过期') };
    return signIn(ctx, user);
  }, { public: true });

  router.add('POST', '/api/auth/refresh', (ctx) => {
    const renewed = tokens.refresh(str(ctx.body, 'refreshToken'));
    if (!renewed || !svc.store.user(renewed.userId)) return { status: 401, body: fail('登录已过期，请重新登录', 401) };
    return ok({ token: renewed.token, refreshToken: renewed.refreshToken, expiresIn: renewed.expiresIn });
  }, { public: true });

  router.add('GET', '/api/users/profile', (ctx) => ok(svc.store.userView(svc.store.requireUser(ctx.userId), { own: true })));

  router.add('GET', '/api/users/search', (ctx) => {
    const keyword = ctx.query.get('keyword') || '';
    const page = clampInt(ctx.query.get('page'), 1, 1, 1000);
    const pageSize = clampInt(ctx.query.get('pageSize'), 20, 1, 100);
    return ok(svc.store.searchUsers(ctx.userId, keyword, page, pageSize));
  });

  // ---- conversations and messages --------------------------------------------

  router.add('GET', '/api/messages/conversations', (ctx) =>
    ok(svc.shapes.conversationData(() => svc.store.conversationsOf(ctx.userId))));

  router.add('DELETE', '/api/messages/conversations/:id', (ctx) => {
    const conv = svc.store.ownConversation(ctx.userId, ctx.params.id);
    conv.hidden = true;
    conv.unread = 0;
    return ok({ id: conv.id });
  });

  router.add('PUT', '/api/messages/conversations/:id/read', (ctx) => {
    const conv = svc.store.markRead(ctx.userId, ctx.params.id);
    const payload = { readerId: ctx.userId, chatType: conv.chatType, readAt: new Date().toISOString() };
    if (conv.chatType === 'group') payload.groupId = conv.targetId;
    const members = svc.store.chatMembers(conv.chatType, ctx.userId, conv.targetId);
    svc.pushFrom(ctx, members, 'messages_read', () => payload);
    return ok({ id: conv.id, unreadCount: 0 });
  });

  router.add('PUT', '/api/messages/conversations/:id/mute', (ctx) => {
    const conv = svc.store.ownConversation(ctx.userId, ctx.params.id);
    conv.isMuted = ctx.body.isMuted === true;
    return ok({ id: conv.id, isMuted: conv.isMuted });
  });

  router.add('PUT', '/api/messages/conversations/:id/pin', (ctx) => {
    const conv = svc.store.ownConversation(ctx.userId, ctx.params.id);
    conv.isPinned = ctx.body.isPinned === true;
    return ok({ id: conv.id, isPinned: conv.isPinned });
  });

  router.add('GET', '/api/messages', (ctx) => {
    const targetId = clampInt(ctx.query.get('targetId'), 0, 0, Number.MAX_SAFE_INTEGER);
    if (targetId <= 0) return { status: 400, body: fail('缺少会话对象') };
    const limit = clampInt(ctx.query.get('limit'), 30, 1, 1000);
    const beforeId = clampInt(ctx.query.get('beforeId'), 0, 0, Number.MAX_SAFE_INTEGER);
    const chatType = ctx.query.get('chatType') || 'private';
    return ok(svc.shapes.messageData(isGroupType(chatType), targetId,
      () => svc.store.messagesOf(ctx.userId, targetId, chatType, limit, beforeId)));
  });

  router.add('POST', '/api/messages', (ctx) => {
    const b = ctx.body;
    const group = isGroupType(str(b, 'chatType')) || (!str(b, 'chatType') && num(b, 'groupId') > 0);
    const targetId = num(b, 'targetId') || num(b, group ? 'groupId' : 'receiverId');
    if (targetId <= 0) return { status: 400, body: fail('缺少会话对象') };
    const { msg, duplicate } = svc.store.sendMessage(ctx.userId, {
      targetId, chatType: group ? 'group' : 'private', content: str(b, 'content'),
      messageType: str(b, 'messageType') || 'text', mediaUrl: str(b, 'mediaUrl'),
      mediaDuration: Math.max(0, num(b, 'mediaDuration')), fileName: str(b, 'fileName'),
      clientMessageId: str(b, 'clientMessageId'), replyToId: num(b, 'replyToId'),
      replySnapshot: b.replySnapshot,
    });
    if (!duplicate) svc.deliverMessage(ctx, msg);
    const conv = svc.store.conversationFor(ctx.userId, msg.chatType, targetId);
    return ok({ ...svc.store.messageView(msg, ctx.userId), conversationId: conv.id }, '发送成功');
  });

  router.add('DELETE', '/api/messages/:id/revoke', (ctx) => {
    const m = svc.store.revokeMessage(ctx.userId, ctx.params.id, cfg.revokeLimitMs);
    const target = m.chatType === 'group' ? m.groupId : m.receiverId;
    const payload = { messageId: m.id, operatorId: ctx.userId, senderId: m.senderId, chatType: m.chatType };
    if (m.chatType === 'group') payload.groupId = m.groupId;
    else payload.receiverId = m.receiverId;
    svc.pushFrom(ctx, svc.store.chatMembers(m.chatType, m.senderId, target), 'messageRevoked', () => payload);
    return ok({ messageId: m.id }, '已撤回');
  });

  router.add('POST', '/api/messages/clear', (ctx) => {
    const targetId = num(ctx.body, 'targetId');
    if (targetId <= 0) return { status: 400, body: fail('缺少会话对象') };
    const conv = svc.store.clearMessages(ctx.userId, targetId, str(ctx.body, 'chatType'));
    return ok({ conversationId: conv.id });
  });

  // ---- friends ---------------------------------------------------------------

  router.add('GET', '/api/friends', (ctx) => ok({ list: svc.store.friendsOf(ctx.userId) }));
  router.add('GET', '/api/friends/requests', (ctx) => ok(svc.store.friendRequestsOf(ctx.userId)));

  router.add('POST', '/api/friends/request', (ctx) => {
    const b = ctx.body;
    const r = svc.store.sendFriendRequest(ctx.userId, num(b, 'friendId'), {
      message: str(b, 'message'), source: str(b, 'source') || 'search', remark: str(b, 'remark'), group: str(b, 'group'),
    });
    svc.push([r.toId], 'friendRequest', () => svc.store.requestView(r, r.toId));
    return ok(svc.store.requestView(r, ctx.userId), '好友请求已发送');
  });

  router.add('POST', '/api/friends/handle', (ctx) => {
    const action = str(ctx.body, 'action');
    if (action !== 'accept' && action !== 'reject') return { status: 400, body: fail('未知的处理方式') };
    const r = svc.store.handleFriendRequest(ctx.userId, num(ctx.body, 'requestId'), action === 'accept');
    svc.push([r.fromId], 'friendRequest', () => svc.store.requestView(r, r.fromId));
    return ok(svc.store.requestView(r, ctx.userId), action === 'accept' ? '已添加好友' : '已拒绝');
  });

  router.add('PUT', '/api/friends/:id/remark', (ctx) => {
    svc.store.setRemark(ctx.userId, ctx.params.id, str(ctx.body, 'remark'));
    return ok({ friendId: ctx.params.id, remark: str(ctx.body, 'remark') });
  });

  router.add('PUT', '/api/friends/:id/block', (ctx) => {
    svc.store.setBlocked(ctx.userId, ctx.params.id, true);
    return ok({ userId: ctx.params.id, isBlocked: true });
  });

  router.add('DELETE', '/api/friends/:id/block', (ctx) => {
    svc.store.setBlocked(ctx.userId, ctx.params.id, false);
    return ok({ userId: ctx.params.id, isBlocked: false });
  });

  router.add('DELETE', '/api/friends/:id', (ctx) => {
    svc.store.deleteFriend(ctx.userId, ctx.params.id);
    return ok({ friendId: ctx.params.id });
  });

  // ---- groups ----------------------------------------------------------------

  router.add('GET', '/api/groups', (ctx) => ok({ list: svc.store.groupsOf(ctx.userId) }));

  router.add('POST', '/api/groups', (ctx) => {
    const name = str(ctx.body, 'name').trim();
    if (!name) return { status: 400, body: fail('群名称不能为空') };
    const memberIds = idList(ctx.body, 'memberIds', 'members', 'userIds');
    const g = svc.store.addGroup({
      name, ownerId: ctx.userId, memberIds, description: str(ctx.body, 'description'),
      category: str(ctx.body, 'category') || 'normal',
      isPublic: ctx.body.isPublic === true, joinNeedApproval: ctx.body.joinNeedApproval !== false,
    });
    const conv = svc.store.conversationFor(ctx.userId, 'group', g.id);
    return ok({ ...svc.store.groupView(g, ctx.userId), groupId: g.id, conversationId: conv.id }, '群聊已创建');
  });

  router.add('GET', '/api/groups/:id', (ctx) => ok(svc.store.groupView(svc.store.requireMember(ctx.params.id, ctx.userId), ctx.userId)));

  router.add('GET', '/api/groups/:id/members', (ctx) => ok({ list: svc.store.memberViews(svc.store.requireMember(ctx.params.id, ctx.userId)) }));

  router.add('POST', '/api/groups/:id/invite', (ctx) => ok(svc.store.inviteMembers(ctx.params.id, ctx.userId, idList(ctx.body, 'userIds'))));

  router.add('PUT', '/api/groups/:id', (ctx) => ok(svc.store.groupView(svc.store.updateGroup(ctx.params.id, ctx.userId, ctx.body), ctx.userId)));

  router.add('DELETE', '/api/groups/:id/members/:userId', (ctx) => {
    svc.store.removeMember(ctx.params.id, ctx.userId, ctx.params.userId);
    return ok({ groupId: ctx.params.id, userId: ctx.params.userId });
  });

  router.add('POST', '/api/groups/:id/leave', (ctx) => {
    svc.store.leaveGroup(ctx.params.id, ctx.userId);
    return ok({ groupId: ctx.params.id });
  });

  router.add('DELETE', '/api/groups/:id', (ctx) => {
    svc.store.dismissGroup(ctx.params.id, ctx.userId);
    return ok({ groupId: ctx.params.id });
  });

  // ---- call records ----------------------------------------------------------

  router.add('GET', '/api/calls', (ctx) => ok({ list: svc.store.callsOf(ctx.userId, clampInt(ctx.query.get('limit'), 50, 1, 200)) }));

  router.add('POST', '/api/calls', (ctx) => {
    const b = ctx.body;
    const peerId = num(b, 'peerId');
    svc.store.requireUser(peerId);
    if (peerId === ctx.userId) return { status: 400, body: fail('不能和自己通话') };
    const type = (str(b, 'callType') || str(b, 'type')) === 'video' ? 'video' : 'audio';
    const incoming = str(b, 'direction') === 'in';
    const c = svc.store.addCall({
      callerId: incoming ? peerId : ctx.userId, calleeId: incoming ? ctx.userId : peerId, type,
      status: str(b, 'status') || 'answered', duration: Math.max(0, num(b, 'duration')),
    });
    return ok(svc.store.callView(c, ctx.userId));
  });

  router.add('DELETE', '/api/calls/:id', (ctx) => {
    svc.store.deleteCall(ctx.userId, ctx.params.id);
    return ok({ id: ctx.params.id });
  });

  router.add('POST', '/api/upload', (ctx) => svc.handleUpload(ctx), { raw: true });
}

module.exports = { registerApi, ServiceError };
