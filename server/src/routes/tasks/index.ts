import type { FastifyPluginAsync } from 'fastify';
import type { TypeBoxTypeProvider } from '@fastify/type-provider-typebox';
import { Type } from 'typebox';
import type {
  Task,
  TaskArtifact,
  TaskArtifactList,
  TaskComment,
  TaskDetail,
  TaskLink,
  TaskPage,
} from '@tidewren/protocol/src/tasks.js';
import { fail, invalid } from '../../lib/errors.js';
import { Id, IdParams, IntText, Nullable } from '../../lib/schema.js';
import { parseTime } from '../../lib/time.js';
import { clampInt, text } from '../../lib/validate.js';
import { requireWriter } from '../../services/access.js';
import { fileReader, readUploadedFile, sendStoredFile } from '../../services/stored-files.js';
import {
  addComment,
  addLink,
  artifactBlob,
  artifactOf,
  assign,
  BODY_MAX,
  createTask,
  deleteArtifact,
  deleteComment,
  deleteTask,
  listArtifacts,
  listTasks,
  removeLink,
  setLabels,
  storeArtifact,
  taskDetail,
  taskOf,
  TITLE_MAX,
  unassign,
  updateTask,
  type TaskPatch,
} from '../../services/tasks.js';

const ListQuery = Type.Object({
  cursor: Type.Optional(Type.String({ maxLength: 400 })),
  limit: Type.Optional(IntText),
});

const Progress = Type.Integer({ minimum: 0, maximum: 100 });

const CreateBody = Type.Object({
  title: Type.String(),
  status: Type.Optional(Type.String({ maxLength: 64 })),
  parentId: Type.Optional(Nullable(Id)),
  goalId: Type.Optional(Nullable(Id)),
  bodyMd: Type.Optional(Nullable(Type.String())),
  assignees: Type.Optional(Type.Array(Id, { maxItems: 20 })),
  labels: Type.Optional(Type.Array(Type.String(), { maxItems: 50 })),
  // An ISO time, checked in code.
  dueAt: Type.Optional(Nullable(Type.String())),
  progress: Type.Optional(Progress),
});

const PatchBody = Type.Object({
  title: Type.Optional(Type.String()),
  bodyMd: Type.Optional(Nullable(Type.String())),
  status: Type.Optional(Type.String({ maxLength: 64 })),
  position: Type.Optional(Type.Number()),
  dueAt: Type.Optional(Nullable(Type.String())),
  progress: Type.Optional(Progress),
  goalId: Type.Optional(Nullable(Id)),
});

const CommentBody = Type.Object({
  bodyMd: Type.String(),
  mentions: Type.Optional(Type.Array(Id, { maxItems: 100 })),
});

const LinkBody = Type.Object({
  // Typed by the user: trimmed and checked in code, so that an unknown id reads "not found".
  linkedTaskId: Type.String({ maxLength: 200 }),
  kind: Type.Optional(Type.Union([Type.Literal('relates'), Type.Literal('blocks'), Type.Literal('blocked_by')])),
});

const LabelsBody = Type.Object({ labels: Type.Array(Type.String(), { maxItems: 50 }) });
const AssignBody = Type.Object({ memberId: Id });

const CommentParams = Type.Object({ id: Id, commentId: Id });
const LinkParams = Type.Object({ id: Id, linkId: Id });
const MemberParams = Type.Object({ id: Id, memberId: Id });
const ArtifactParams = Type.Object({ id: Id, artifactId: Id });
// A file read answers "not found" for anything that is not ours, so its path is read in code.
const FileParams = Type.Object({ id: Type.String(), artifactId: Type.String() });

const ID = /^[A-Za-z0-9_-]{1,64}$/;

function dueAtOf(v: string | null | undefined): number | null | undefined {
  if (v === undefined || v === null) return v;
  const t = parseTime(v);
  if (t === null) return invalid('dueAt');
  return t;
}

function bodyOf(v: string | null | undefined): string | null | undefined {
  if (v === undefined || v === null) return v;
  if (v.length > BODY_MAX) return invalid('bodyMd');
  return v.trim() ? v : null;
}

/**
 * The task board: the task list in pages, a task's detail, and every
 * change to tasks, their comments, links, labels, assignees and deliverables.
 * A workspace's tasks are its members' only (other ids are not found); guests
 * read and never write.
 */
const tasks: FastifyPluginAsync = async (plain) => {
  const app = plain.withTypeProvider<TypeBoxTypeProvider>();
  const member = { auth: 'member' } as const;

  app.get('', { config: member, schema: { querystring: ListQuery } }, async (req): Promise<TaskPage> => {
    return listTasks(app.db, req.member.workspaceId, req.query.cursor, clampInt(req.query.limit, 1, 200, 100));
  });

  app.post('', { config: member, schema: { body: CreateBody } }, async (req, reply): Promise<{ task: Task }> => {
    const who = req.member;
    requireWriter(who);
    const b = req.body;
    const task = createTask(app, who.member, {
      title: text(b.title, 'title', { max: TITLE_MAX }),
      ...(b.status !== undefined ? { status: b.status } : {}),
      parentId: b.parentId ?? null,
      ...(b.goalId !== undefined ? { goalId: b.goalId } : {}),
      bodyMd: bodyOf(b.bodyMd) ?? null,
      assignees: b.assignees ?? [],
      labels: b.labels ?? [],
      dueAt: dueAtOf(b.dueAt) ?? null,
      progress: b.progress ?? 0,
    });
    reply.status(201);
    return { task };
  });

  app.get('/:id', { config: member, schema: { params: IdParams } }, async (req): Promise<TaskDetail> => {
    return taskDetail(app.db, taskOf(app.db, req.member, req.params.id));
  });

  app.patch('/:id', { config: member, schema: { params: IdParams, body: PatchBody } }, async (req): Promise<{ task: Task }> => {
    const who = req.member;
    const row = taskOf(app.db, who, req.params.id);
    requireWriter(who);
    const b = req.body;
    const patch: TaskPatch = {};
    if (b.title !== undefined) patch.title = text(b.title, 'title', { max: TITLE_MAX });
    if (b.bodyMd !== undefined) patch.bodyMd = bodyOf(b.bodyMd)!;
    if (b.status !== undefined) patch.status = b.status;
    if (b.position !== undefined) patch.position = b.position;
    if (b.dueAt !== undefined) patch.dueAt = dueAtOf(b.dueAt)!;
    if (b.progress !== undefined) patch.progress = b.progress;
    if (b.goalId !== undefined) patch.goalId = b.goalId;
    if (Object.keys(patch).length === 0) return invalid('body');
    return { task: updateTask(app, who.member, row, patch) };
  });

  app.delete('/:id', { config: member, schema: { params: IdParams } }, async (req, reply) => {
    const who = req.member;
    const row = taskOf(app.db, who, req.params.id);
    requireWriter(who);
    deleteTask(app, row);
    return reply.status(204).send();
  });

  app.post('/:id/comments', { config: member, schema: { params: IdParams, body: CommentBody } }, async (req, reply): Promise<{ comment: TaskComment }> => {
    const who = req.member;
    const row = taskOf(app.db, who, req.params.id);
    requireWriter(who);
    const bodyMd = text(req.body.bodyMd, 'bodyMd', { max: BODY_MAX });
    const comment = addComment(app, who.member, row, bodyMd, req.body.mentions ?? []);
    reply.status(201);
    return { comment };
  });

  app.delete('/:id/comments/:commentId', { config: member, schema: { params: CommentParams } }, async (req, reply) => {
    const who = req.member;
    const row = taskOf(app.db, who, req.params.id);
    requireWriter(who);
    deleteComment(app, who, row, req.params.commentId);
    return reply.status(204).send();
  });

  app.post('/:id/links', { config: member, schema: { params: IdParams, body: LinkBody } }, async (req, reply): Promise<{ link: TaskLink }> => {
    const who = req.member;
    const row = taskOf(app.db, who, req.params.id);
    requireWriter(who);
    const linkedTaskId = req.body.linkedTaskId.trim();
    if (!ID.test(linkedTaskId)) return invalid('linkedTaskId');
    const { link, created } = addLink(app, who.member, row, linkedTaskId, req.body.kind ?? 'relates');
    reply.status(created ? 201 : 200);
    return { link };
  });

  app.delete('/:id/links/:linkId', { config: member, schema: { params: LinkParams } }, async (req, reply) => {
    const who = req.member;
    const row = taskOf(app.db, who, req.params.id);
    requireWriter(who);
    removeLink(app, who.member, row, req.params.linkId);
    return reply.status(204).send();
  });

  app.put('/:id/labels', { config: member, schema: { params: IdParams, body: LabelsBody } }, async (req): Promise<{ task: Task }> => {
    const who = req.member;
    const row = taskOf(app.db, who, req.params.id);
    requireWriter(who);
    return { task: setLabels(app, who.member, row, req.body.labels) };
  });

  app.post('/:id/assignees', { config: member, schema: { params: IdParams, body: AssignBody } }, async (req, reply) => {
    const who = req.member;
    const row = taskOf(app.db, who, req.params.id);
    requireWriter(who);
    assign(app, who.member, row, req.body.memberId);
    return reply.status(204).send();
  });

  app.delete('/:id/assignees/:memberId', { config: member, schema: { params: MemberParams } }, async (req, reply) => {
    const who = req.member;
    const row = taskOf(app.db, who, req.params.id);
    requireWriter(who);
    unassign(app, who.member, row, req.params.memberId);
    return reply.status(204).send();
  });

  app.get('/:id/artifacts', { config: member, schema: { params: IdParams } }, async (req): Promise<TaskArtifactList> => {
    const row = taskOf(app.db, req.member, req.params.id);
    return { artifacts: listArtifacts(app.db, row.id) };
  });

  app.post('/:id/artifacts', { config: member, schema: { params: IdParams } }, async (req, reply): Promise<{ artifact: TaskArtifact }> => {
    const who = req.member;
    const row = taskOf(app.db, who, req.params.id);
    requireWriter(who);
    const artifact = storeArtifact(app, who.member, row, await readUploadedFile(req, () => invalid('file')));
    reply.status(201);
    return { artifact };
  });

  app.delete('/:id/artifacts/:artifactId', { config: member, schema: { params: ArtifactParams } }, async (req, reply) => {
    const who = req.member;
    const row = taskOf(app.db, who, req.params.id);
    requireWriter(who);
    deleteArtifact(app, who, row, req.params.artifactId);
    return reply.status(204).send();
  });

  // The deliverable's file, for the viewer and downloads: with a session, or a file token as `?ft=`.
  app.get('/:id/artifacts/:artifactId/file', { config: { auth: 'none' }, schema: { params: FileParams } }, async (req, reply) => {
    const { id, artifactId } = req.params;
    if (!ID.test(id) || !ID.test(artifactId)) return fail(404, 'not_found');
    const who = fileReader(app, req);
    const row = taskOf(app.db, who, id);
    const a = artifactOf(app.db, row.id, artifactId);
    const blob = artifactBlob(app.db, a);
    if (!blob) return fail(404, 'not_found');
    return sendStoredFile(reply, { contentType: a.content_type, name: a.name, data: blob });
  });
};

export default tasks;
