// Sends one notification to a messenger, or to every active messenger.
import { optionalText, requiredText } from "../_shared/body.ts";
import { failure, reply, serveFunction } from "../_shared/function_call.ts";
import { recipients, tableFailure } from "../_shared/messengers.ts";

const types = ["info", "delivery", "alert", "warning", "order_assigned"];

serveFunction("send_notification", "POST", async ({ admin, asCaller, body }) => {
  const messengerId = optionalText(body, "messenger_id");
  const message = requiredText(body, "message", "lines");
  const orderId = optionalText(body, "order_id");
  const type = requiredText(body, "type");
  if (!types.includes(type)) return failure(400, `Tipo de notificación no válido: ${type}`);
  const priority = body.priority;
  if (typeof priority !== "number" || !Number.isInteger(priority) || priority < 1 || priority > 3) {
    return failure(400, 'El campo "priority" debe ser 1, 2 o 3');
  }

  const ids = await recipients(admin, messengerId);
  // A notification that reaches nobody was not sent: the caller must not report it as sent to
  // every messenger.
  if (ids.length === 0) return failure(404, "No hay mensajeros activos para notificar");
  const rows = ids.map((id) => ({
    messenger_id: id,
    message,
    order_id: orderId === "" ? null : orderId,
    type,
    priority,
  }));
  // As the caller: an offer of an order (type order_assigned) goes into the order's history.
  const { error, status } = await asCaller.from("notifications").insert(rows);
  if (error) tableFailure(status, error);
  return reply({ success: true, message: "Notificación enviada", sent: rows.length });
});
