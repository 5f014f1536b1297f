#!/usr/bin/python3
"""Writes small transformer-shaped ONNX models for the embedder and reranker tests.

Usage: embed_test_models.py KIND OUT_PATH [DIM] [OPTIONS...]

The models read the usual inputs ("input_ids", "attention_mask" and, with the
option "type_ids", "token_type_ids"; all int64 [batch, tokens]) and look their
rows up in a table of VOCAB x DIM floats, cell (v, d) = ((v * 31 + d * 17) % 97
- 48) / 48 (row 0 all zeros), so the tests can compute every expected value. With the option
"external" the table is kept in an external data file beside the model.

With the option "groups=5,6/7,8,9" the table holds meanings instead: the rows of
the token ids of group k are the unit vector of dimension k, every other row is
zeros, so texts whose known words share a group embed alike. With "size=N" the
saved model is padded (through its doc string) to exactly N bytes.

KIND:
  hidden      output [B, L, DIM] "last_hidden_state": the table row of each
              token (plus 1000 x the type id in every cell when type ids
              are read), times the attention mask
  sentence    outputs "sentence_embedding" [B, DIM] = the sum over tokens of
              the hidden rows, and "last_hidden_state" [B, L, DIM]
  plain       output "features" [B, L, DIM], the hidden rows (no standard name)
  scores      output "logits" [B, DIM]: the sum over tokens of the hidden rows
Needs Debian's python3-onnx and numpy, so call it with /usr/bin/python3.
"""
import os
import sys

import numpy as np
import onnx
from onnx import TensorProto, helper, numpy_helper

VOCAB = 64


def table(dim):
    v = np.arange(VOCAB).reshape(-1, 1)
    d = np.arange(dim).reshape(1, -1)
    t = (((v * 31 + d * 17) % 97 - 48) / 48.0).astype(np.float32)
    t[0, :] = 0.0  # token 0 reads as a row of zeros
    return t


def meaning_table(dim, groups):
    t = np.zeros((VOCAB, dim), dtype=np.float32)
    for k, group in enumerate(groups.split("/")):
        for token in group.split(","):
            t[int(token), k] = 1.0
    return t


def pad_to(model, size):
    # The doc string's length is found in a few rounds, as the length of its
    # own size field may change with it.
    model.doc_string = ""
    for _ in range(8):
        missing = size - len(model.SerializeToString())
        if missing == 0:
            return
        model.doc_string = " " * max(0, len(model.doc_string) + missing)
    sys.exit(f"cannot pad the model to {size} bytes")


def main():
    kind, out = sys.argv[1], sys.argv[2]
    dim = int(sys.argv[3]) if len(sys.argv) > 3 else 384
    options = set(sys.argv[4:])
    type_ids = "type_ids" in options

    inputs = [helper.make_tensor_value_info("input_ids", TensorProto.INT64, ["B", "L"]),
              helper.make_tensor_value_info("attention_mask", TensorProto.INT64, ["B", "L"])]
    if type_ids:
        inputs.append(helper.make_tensor_value_info("token_type_ids", TensorProto.INT64, ["B", "L"]))
    groups = next((o[7:] for o in options if o.startswith("groups=")), None)
    rows_table = meaning_table(dim, groups) if groups else table(dim)
    inits = [numpy_helper.from_array(rows_table, "table"),
             numpy_helper.from_array(np.array([2], dtype=np.int64), "axis2"),
             numpy_helper.from_array(np.array([1], dtype=np.int64), "axis1"),
             numpy_helper.from_array(np.array([1000.0], dtype=np.float32), "type_scale")]
    nodes = [helper.make_node("Gather", ["table", "input_ids"], ["rows"], axis=0),
             helper.make_node("Cast", ["attention_mask"], ["mask_f"], to=TensorProto.FLOAT),
             helper.make_node("Unsqueeze", ["mask_f", "axis2"], ["mask3"])]
    rows = "rows"
    if type_ids:
        nodes += [helper.make_node("Cast", ["token_type_ids"], ["types_f"], to=TensorProto.FLOAT),
                  helper.make_node("Unsqueeze", ["types_f", "axis2"], ["types3"]),
                  helper.make_node("Mul", ["types3", "type_scale"], ["type_add"]),
                  helper.make_node("Add", ["rows", "type_add"], ["rows_t"])]
        rows = "rows_t"
    hidden_name = {"hidden": "last_hidden_state", "sentence": "last_hidden_state",
                   "plain": "features", "scores": "hidden"}[kind]
    nodes.append(helper.make_node("Mul", [rows, "mask3"], [hidden_name]))
    outputs = []
    if kind in ("sentence", "scores"):
        name = "sentence_embedding" if kind == "sentence" else "logits"
        nodes.append(helper.make_node("ReduceSum", [hidden_name, "axis1"], [name], keepdims=0))
        outputs.append(helper.make_tensor_value_info(name, TensorProto.FLOAT, ["B", dim]))
    if kind != "scores":
        outputs.append(helper.make_tensor_value_info(hidden_name, TensorProto.FLOAT, ["B", "L", dim]))

    graph = helper.make_graph(nodes, "tiny_encoder", inputs, outputs, initializer=inits)
    model = helper.make_model(graph, opset_imports=[helper.make_opsetid("", 13)], producer_name="marl-tests")
    model.ir_version = 8
    size = next((int(o[5:]) for o in options if o.startswith("size=")), None)
    if size is not None:
        pad_to(model, size)
    if "external" in options:
        data_name = next((o[5:] for o in options if o.startswith("data=")), os.path.basename(out) + "_data")
        onnx.save_model(model, out, save_as_external_data=True, all_tensors_to_one_file=True,
                        location=data_name, size_threshold=1024)
    else:
        onnx.save_model(model, out)


if __name__ == "__main__":
    main()
