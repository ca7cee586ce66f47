// Hands an order to one messenger (its delivery row), or offers it to all of them.
import { checkCharacters, optionalNumber, optionalText, textOrNull, trimmed } from "../_shared/body.ts";
import { type Body, failure, refuse, reply, serveFunction } from "../_shared/function_call.ts";
import { nowText, recipients, tableFailure } from "../_shared/messengers.ts";

// The order's id as the delivery row keeps it: orders are keyed by text, but a caller may send a
// number as it read it.
function orderId(body: Body): string {
  const value = body.id;
  let id = "";
  if (typeof value === "string") id = trimmed(value);
  else if (typeof value === "number" && Number.isInteger(value)) id = String(value);
  else if (value !== undefined && value !== null) refuse(400, 'El campo "id" debe ser un texto');
  if (id === "") refuse(400, 'Falta el campo "id"');
  return checkCharacters("id", id, "line");
}

// Rounded half away from zero.
function wholeNumber(value: number): number {
  return Math.sign(value) * Math.round(Math.abs(value));
}

serveFunction("assign_order_to_messenger", "POST", async ({ admin, asCaller, body }) => {
  const id = orderId(body);
  const messengerId = optionalText(body, "messenger_id");
  const customerName = optionalText(body, "customer_name", "lines");
  const customerPhone = optionalText(body, "customer_phone");
  const deliveryAddress = optionalText(body, "delivery_address", "lines");
  const latitude = optionalNumber(body, "latitude");
  const longitude = optionalNumber(body, "longitude");
  const distance = optionalNumber(body, "estimated_distance");
  const time = optionalNumber(body, "estimated_time");

  const order = await admin.from("orders_velora").select("id").eq("id", id);
  if (order.error) tableFailure(order.status, order.error);
  if (order.data.length === 0) return failure(404, "Pedido no encontrado");

  const ids = await recipients(admin, messengerId);

  if (messengerId !== "") {
    const now = nowText();
    // A new assignment replaces the earlier one whole, including when it began.
    const delivery = {
      id,
      messenger_id: messengerId,
      status: "asignado",
      customer_name: textOrNull(customerName),
      customer_phone: textOrNull(customerPhone),
      delivery_address: textOrNull(deliveryAddress),
      latitude,
      longitude,
      estimated_distance: distance,
      estimated_time: wholeNumber(time),
      created_at: now,
      updated_at: now,
    };
    const stored = await asCaller.from("delivery_orders").upsert(delivery).select();
    if (stored.error) tableFailure(stored.status, stored.error);
    return reply({ success: true, message: "Pedido asignado", delivery: stored.data[0] });
  }

  // No messenger named: offer the order to all of them.
  let text = `Nuevo pedido disponible: #${id}`;
  if (deliveryAddress !== "") text += ` — ${deliveryAddress}`;
  const rows = ids.map((messenger) => ({
    messenger_id: messenger,
    message: text,
    order_id: id,
    type: "order_assigned",
    priority: 2,
  }));
  if (rows.length > 0) {
    const { error, status } = await asCaller.from("notifications").insert(rows);
    if (error) tableFailure(status, error);
  }
  return reply({
    success: true,
    message: "Pedido ofrecido a todos los mensajeros",
    notified: rows.length,
  });
});
